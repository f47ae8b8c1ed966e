#!/usr/bin/env bash
# Installs what building and testing need (Debian packages), as root or with
# sudo, and the npm package of DOSBox-X into tests/dosx/node_modules.
set -euo pipefail
packages=(cmake g++ make binutils libgtest-dev libncurses-dev tmux dosbox valgrind clang libclang-rt-14-dev nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package, unless the nodejs installed already brings it.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# DOSBox-X for the DOS tests: the version pinned in tests/dosx/package.json
# and its lockfile, into that folder (not committed).
dosx="$(cd "$(dirname "$0")/.." && pwd)/tests/dosx"
want=$(sed -nE 's/.*"emulators": "([^"]+)".*/\1/p' "$dosx/package.json")
have=$(sed -nE 's/^  "version": "([^"]+)".*/\1/p' "$dosx/node_modules/emulators/package.json" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "installing: emulators $want (npm) into tests/dosx"
  (cd "$dosx" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

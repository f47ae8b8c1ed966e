#!/usr/bin/env bash
# Installs the Debian packages Kolvex needs, as root or with sudo.
#   scripts/setup.sh run    what building and running the host programs need
#   scripts/setup.sh        that and what the tests need as well, and the npm
#                           package of DOSBox-X into tests/dosx/node_modules
#   scripts/setup.sh --have-test-packages
#                           installs nothing: succeeds when the tests' are there
# Without root and without sudo it names the packages to install and fails.
set -euo pipefail
run_packages=(cmake g++ make libncurses-dev)
test_packages=(binutils libgtest-dev tmux dosbox valgrind clang libclang-rt-14-dev mtools dosfstools nodejs strace)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test | --have-test-packages) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|test]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  [ "${1:-}" = --have-test-packages ] && exit 1
  echo "setup: this is not a Debian-like system, so nothing is installed; Kolvex needs" \
       "the equivalents of the Debian packages: ${packages[*]}" >&2
  exit 0
fi

# DOSBox-X for the DOS tests: the version pinned in tests/dosx/package.json
# and its lockfile, into that folder (not committed). Needs npm.
dosx="$(cd "$(dirname "$0")/.." && pwd)/tests/dosx"
dosx_installed() {
  local want have
  want=$(sed -nE 's/.*"emulators": "([^"]+)".*/\1/p' "$dosx/package.json")
  have=$(sed -nE 's/^  "version": "([^"]+)".*/\1/p' "$dosx/node_modules/emulators/package.json" 2>/dev/null || true)
  [ -n "$want" ] && [ "$have" = "$want" ]
}
install_dosx() {
  [ "${1:-test}" = test ] || return 0
  dosx_installed && return 0
  echo "setup: installing the npm package emulators into tests/dosx"
  (cd "$dosx" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package, unless the nodejs installed already brings it.
if [ "${1:-test}" != run ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ "${1:-}" = --have-test-packages ]; then
  [ ${#missing[@]} -eq 0 ] && dosx_installed
  exit
fi
if [ ${#missing[@]} -eq 0 ]; then
  install_dosx "${1:-test}"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: install them as root, then run this again:" >&2
    echo "    apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
if ! "${sudo[@]}" apt-get update -qq ||
   ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null; then
  echo "setup: could not install ${missing[*]}; install them as root:" >&2
  echo "    apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi
install_dosx "${1:-test}"

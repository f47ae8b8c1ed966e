#!/usr/bin/env bash
# Installs the Debian packages Kolvex needs, as root or with sudo.
#   scripts/setup.sh run    what building and running the host programs need
#   scripts/setup.sh web    that and what building the web page needs
#                           (emscripten, and the npm package of the emulator
#                           into web/node_modules, which the DOSBox-X tests
#                           run too)
#   scripts/setup.sh        all that and what the tests need as well (Chromium,
#                           and puppeteer-core into tests/web/node_modules)
#   scripts/setup.sh --have-test-packages
#                           installs nothing: succeeds when the tests' are there
# Without root and without sudo it names the packages to install and fails.
set -euo pipefail
run_packages=(cmake g++ make libncurses-dev)
web_packages=(binutils emscripten nodejs)
test_packages=(binutils libgtest-dev tmux dosbox valgrind clang libclang-rt-14-dev mtools dosfstools zip nodejs
               emscripten chromium qemu-system-x86 strace gdb python3 bochs bochsbios vgabios bochs-term time)
# Installed without what they only recommend (emscripten's numpy and d3,
# Chromium's setuid sandbox, QEMU's window, disk tools and firmware that the
# headless FreeDOS tests do not use, gdb's C library symbols, Bochs's X and
# SDL displays): nothing here uses it.
lean_packages=" emscripten chromium qemu-system-x86 gdb bochs bochsbios vgabios bochs-term "
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
  test | --have-test-packages) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|web|test]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  [ "${1:-}" = --have-test-packages ] && exit 1
  echo "setup: this is not a Debian-like system, so nothing is installed; Kolvex needs" \
       "the equivalents of the Debian packages: ${packages[*]}" >&2
  exit 0
fi

# The emulator of the web page, which the DOSBox-X tests run too, and the
# browser driver for the page's tests: the versions pinned in
# web/package.json and tests/web/package.json and their lockfiles, into those
# folders (not committed). Needs npm.
root="$(cd "$(dirname "$0")/.." && pwd)"
npm_installed() {  # folder under the root, package
  local want have
  want=$(sed -nE "s/.*\"$2\": \"([^\"]+)\".*/\\1/p" "$root/$1/package.json")
  have=$(sed -nE 's/^  "version": "([^"]+)".*/\1/p' "$root/$1/node_modules/$2/package.json" 2>/dev/null || true)
  [ -n "$want" ] && [ "$have" = "$want" ]
}
npm_packages_installed() {
  npm_installed web emulators && { [ "${1:-test}" = web ] || npm_installed tests/web puppeteer-core; }
}
install_npm_packages() {
  [ "${1:-test}" = test ] || [ "${1:-test}" = web ] || return 0
  if ! npm_installed web emulators; then
    echo "setup: installing the npm package emulators into web"
    (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
  # puppeteer-core runs no install script (it downloads no browser).
  if [ "${1:-test}" = test ] && ! npm_installed tests/web puppeteer-core; then
    echo "setup: installing the npm package puppeteer-core into tests/web"
    (cd "$root/tests/web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package, unless the nodejs installed already brings it.
if [ "${1:-test}" != run ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ "${1:-}" = --have-test-packages ]; then
  [ ${#missing[@]} -eq 0 ] && npm_packages_installed test
  exit
fi
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages "${1:-test}"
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
plain=() lean=()
for p in "${missing[@]}"; do
  if [[ "$lean_packages" == *" $p "* ]]; then lean+=("$p"); else plain+=("$p"); fi
done
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$@" >/dev/null
}
install_missing() {
  "${sudo[@]}" apt-get update -qq || return 1
  if [ ${#plain[@]} -gt 0 ]; then apt_install "${plain[@]}" || return 1; fi
  if [ ${#lean[@]} -gt 0 ]; then apt_install --no-install-recommends "${lean[@]}" || return 1; fi
}
if ! install_missing; then
  echo "setup: could not install ${missing[*]}; install them as root:" >&2
  echo "    apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi
install_npm_packages "${1:-test}"

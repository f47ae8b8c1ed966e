#!/usr/bin/env bash
# Sets up, builds the web page (KOLVEX.EXE in the emulator, and the report
# reader in WebAssembly) into build/web and serves it on 127.0.0.1 until it
# is stopped (Ctrl-C): open http://127.0.0.1:8000/.
#   scripts/web.sh            the port from PORT, else 8000
#   scripts/web.sh --build    builds build/web and serves nothing
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --build) ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac
scripts/setup.sh web
cmake --preset dos >/dev/null
cmake --build --preset dos --target kolvex_exe
cmake --preset wasm >/dev/null
cmake --build --preset wasm
[ "${1:-}" = --build ] && exit 0
exec node web/serve.js build/web

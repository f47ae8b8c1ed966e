# pc_constant NAME: the value of a port, segment or offset named in
# platform/pc.h, as objdump prints it (TickCountOff gives 0x6c), so that a
# check of the emitted code looks for the fact by its name. Sourced, not run.
pc_constant() {
  local header value
  header="$(dirname "${BASH_SOURCE[0]}")/../platform/pc.h"
  value=$(sed -nE "s/^constexpr [a-z0-9_]+ $1 = (0x[0-9A-Fa-f]+);.*/\1/p" "$header")
  [ -n "$value" ] || { echo "FAULT: $1 is not named in $header" >&2; return 1; }
  printf '0x%x\n' "$((value))"
}

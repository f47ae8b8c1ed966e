#!/usr/bin/env bash
# What Kolvex's DOS file layer on the virtual PC (functions 3Ch, 40h, 3Eh,
# 3Dh, 3Fh, 42h, 41h) costs over plain system calls (open, write, read,
# lseek, close, unlink) for the same block sequence as the disk tests (lines
# 1, 2, 4 and 5), in one run, in a temporary directory, best of REPS turns
# each. The transfers that Kolvex times may cost at most 5% more through the
# layer; the whole sequence with its creates, opens and deletes is shown
# beside them.
#
#   scripts/fidelity/disk_path.sh [REPS]     (default 200)
source "$(dirname "$0")/common.sh"
need_host fidelity_probe
reps=${1:-200}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$("$HOST_BUILD/fidelity_probe" disk "$dir" "$reps")
read -r layer_timed layer_whole < <(awk '/^layer/ { print $3, $5 }' <<<"$out")
read -r direct_timed direct_whole < <(awk '/^direct/ { print $3, $5 }' <<<"$out")
ms() { python3 -c "print(f'{$1 / 1e6:.3f}')"; }
ratio() { python3 -c "print(f'{$1 / $2:.3f}')"; }
echo "  best of $reps, in $dir:"
printf '  | path | timed transfers (ms) | whole sequence (ms) |\n  |---|---:|---:|\n'
printf '  | DOS file layer | %s | %s |\n' "$(ms "$layer_timed")" "$(ms "$layer_whole")"
printf '  | system calls | %s | %s |\n' "$(ms "$direct_timed")" "$(ms "$direct_whole")"
printf '  | layer / system calls | %s | %s |\n' "$(ratio "$layer_timed" "$direct_timed")" "$(ratio "$layer_whole" "$direct_whole")"
r=$(ratio "$layer_timed" "$direct_timed")
python3 -c "import sys; sys.exit(0 if $r <= 1.05 else 1)" ||
  fault "the file layer costs the timed transfers ${r}x the system calls, above 1.05"
figure "Disk path: DOS file layer / system calls (timed transfers)" "$r ($(ms "$layer_timed") ms / $(ms "$direct_timed") ms; whole sequence $(ratio "$layer_whole" "$direct_whole"))" "scripts/fidelity/disk_path.sh"
finish

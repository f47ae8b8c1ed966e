# For the scripts of scripts/figures/: a fragment of docs/figures.md on
# standard output, as scripts/figures.sh gathers them: its title, a line or
# two of prose, then one table of figures, each with the command that
# measures it again. Sourced, not run.

# fragment_title TITLE [PROSE...]: the section's title and its prose, one
# paragraph.
fragment_title() {
  printf '## %s\n\n' "$1"
  shift
  [ $# -eq 0 ] || printf '%s\n\n' "$*"
}

# fragment_table: the table's header.
fragment_table() { printf '| figure | value | command |\n|---|---|---|\n'; }

# fragment_row FIGURE VALUE COMMAND: one row; a pipe in a cell is escaped so
# that it does not end the cell.
fragment_row() {
  local figure=${1//|/\\|} value=${2//|/\\|} command=${3//|/\\|}
  printf '| %s | %s | `%s` |\n' "$figure" "$value" "$command"
}

# fragment_rows FILE: a row for each line "FIGURE<TAB>VALUE<TAB>COMMAND" of
# FILE, as scripts/fidelity/common.sh's figure collects them.
fragment_rows() {
  local figure value command
  while IFS=$'\t' read -r figure value command; do
    fragment_row "$figure" "$value" "$command"
  done <"$1"
}

// Names for the files the visitor opens or drops. A file comes without its
// folder, so two KOLVEX.RPT from two machines would read alike: the second
// of a name becomes "KOLVEX.RPT (2)", the third "KOLVEX.RPT (3)".

// The name for `name` among those already `taken` (an array or any other
// iterable of names, compared without regard to case, as DOS names are):
// the name itself when it is free, else with the first free number after it.
export function distinctName(name, taken) {
  const used = new Set([...taken].map((t) => t.toUpperCase()));
  if (!used.has(name.toUpperCase())) return name;
  for (let n = 2; ; n++) {
    const candidate = `${name} (${n})`;
    if (!used.has(candidate.toUpperCase())) return candidate;
  }
}

// DOSBox configurations made from the reference machine
// (tools/report/references/dosbox_machine.conf) with some of its settings
// overridden, so that the page and the DOSBox-X tests run that machine and
// only say what they change. tests/dos/run_dosbox.sh does the same for
// DOSBox 0.74-3 in awk; a test holds the two to one result.

// A setting as DOSBox's CONFIG -set names one, "SECTION KEY=VALUE", as
// { section, key, value }. Throws on anything else, and on the autoexec,
// which holds commands, not settings.
export function parseSetting(text) {
  const m = /^([a-z0-9]+) ([a-z0-9_]+)=([^\n]*)$/.exec(text);
  if (!m || m[1] === 'autoexec') throw new Error(`not a setting (SECTION KEY=VALUE): ${JSON.stringify(text)}`);
  return { section: m[1], key: m[2], value: m[3] };
}

const Header = /^\[(.*)\][ \t\r]*$/;
const KeyLine = /^[ \t]*([^#= \t][^=]*?)[ \t]*=/;

// `conf` (lines each ending in a line feed) with the settings in it: a key
// its section holds takes the new value where it stands; a key its section
// lacks goes at that section's end, a section the text lacks at the text's
// end, in the order given. Of two settings of one key the later wins.
// Comments and everything else stay as they are.
export function withSettings(conf, settings) {
  const wanted = new Map();  // "section key" -> setting
  for (const text of settings) {
    const s = parseSetting(text);
    wanted.set(`${s.section} ${s.key}`, s);
  }
  const done = new Set();
  const out = [];
  const flush = (section) => {
    for (const [id, s] of wanted) {
      if (s.section === section && !done.has(id)) {
        out.push(`${s.key}=${s.value}`);
        done.add(id);
      }
    }
  };
  let section = null;
  for (const line of conf.replace(/\n$/, '').split('\n')) {
    const header = Header.exec(line);
    if (header) {
      flush(section);
      section = header[1].toLowerCase();
      out.push(line);
      continue;
    }
    const key = KeyLine.exec(line);
    const id = key && `${section} ${key[1].toLowerCase()}`;
    const s = id && wanted.get(id);
    if (s) {
      out.push(`${s.key}=${s.value}`);
      done.add(id);
    } else {
      out.push(line);
    }
  }
  flush(section);
  for (const s of wanted.values()) {
    if (!done.has(`${s.section} ${s.key}`)) {
      out.push(`[${s.section}]`);
      flush(s.section);
    }
  }
  return `${out.join('\n')}\n`;
}

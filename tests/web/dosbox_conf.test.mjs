// The reference DOSBox machine, written once: its settings overridden as
// the page and the DOSBox-X tests do (web/page/dosbox_conf.js) and as the
// DOSBox 0.74-3 tests and the reference runs do (tests/dos/run_dosbox.sh),
// with one result.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { dosboxConf } from '../../web/page/dos_run.js';
import { withSettings } from '../../web/page/dosbox_conf.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const machine = fs.readFileSync(path.join(root, 'tools', 'report', 'references', 'dosbox_machine.conf'), 'latin1');

test('a setting replaces its key where it stands, or joins its section, or opens one; the rest stays', () => {
  const conf = '# a comment, cycles=1\n[dosbox]\nmachine=svga_s3\n[CPU]\n  core = normal\ncycles=fixed 10000\n[mixer]\nnosound=true\n';
  const cases = [
    ['nothing', [], conf],
    ['a key in its section, spaced and in another case', ['cpu core=dynamic'],
      '# a comment, cycles=1\n[dosbox]\nmachine=svga_s3\n[CPU]\ncore=dynamic\ncycles=fixed 10000\n[mixer]\nnosound=true\n'],
    ['a key its section lacks, at that section\'s end', ['dosbox memsize=32', 'cpu cputype=286'],
      '# a comment, cycles=1\n[dosbox]\nmachine=svga_s3\nmemsize=32\n[CPU]\n  core = normal\ncycles=fixed 10000\ncputype=286\n[mixer]\nnosound=true\n'],
    ['a key of the last section', ['mixer rate=22050'], `${conf}rate=22050\n`],
    ['sections the text lacks, at its end in the order given', ['render frameskip=0', 'sblaster sbtype=none', 'render aspect=false'],
      `${conf}[render]\nframeskip=0\naspect=false\n[sblaster]\nsbtype=none\n`],
    ['the later of two settings of one key', ['cpu cycles=fixed 3000', 'cpu cycles=max'],
      conf.replace('cycles=fixed 10000', 'cycles=max')],
    ['a value with spaces, = and a backslash', ['dosbox captures=C:\\a b=c'],
      conf.replace('machine=svga_s3\n', 'machine=svga_s3\ncaptures=C:\\a b=c\n')],
  ];
  for (const [what, settings, expected] of cases) assert.equal(withSettings(conf, settings), expected, what);
  for (const bad of ['cpu', 'cpu core', 'cpu =x', 'CPU core=x', ' cpu core=x', 'cpu core=x\nc:', 'autoexec mount=c']) {
    assert.throws(() => withSettings(conf, [bad]), /not a setting/, JSON.stringify(bad));
  }
});

// The configuration each runner would give its emulator.
function printed(command, args) {
  const r = spawnSync(command, [...args, '--print-conf'], { encoding: 'utf8' });
  assert.equal(r.status, 0, `${command} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

test('run_dosbox.sh, run_dosbox_x.js and the page run the one machine, with the settings each is given', () => {
  const runDosbox = path.join(root, 'tests', 'dos', 'run_dosbox.sh');
  const runDosboxX = path.join(root, 'tests', 'dosx', 'run_dosbox_x.js');
  const cases = [
    [],
    ['cpu core=dynamic'],
    ['cpu cycles=fixed 3000', 'dosbox memsize=32', 'render frameskip=0', 'cpu cycles=max'],
  ];
  for (const settings of cases) {
    const want = withSettings(machine, settings);
    const options = settings.flatMap((s) => ['--set', s]);
    for (const [command, args] of [['bash', [runDosbox, ...options]], [process.execPath, [runDosboxX, ...options]]]) {
      const conf = printed(command, args);
      assert.ok(conf.includes(`\n${want}[autoexec]\n`), `${path.basename(args[0])} ${settings.join(', ')}:\n${conf}`);
    }
  }
  // --cpu is a setting like the others.
  assert.ok(printed(process.execPath, [runDosboxX, '--cpu', '286']).includes(withSettings(machine, ['cpu cputype=286'])));
  for (const cycles of [3000, 30000]) {
    assert.ok(dosboxConf(machine, cycles).includes(`\n${withSettings(machine, [`cpu cycles=fixed ${cycles}`])}[autoexec]\n`));
  }
  // A setting that is none stops the runner before any run.
  for (const [command, script] of [['bash', runDosbox], [process.execPath, runDosboxX]]) {
    const r = spawnSync(command, [script, '--set', 'cpu core', '--print-conf'], { encoding: 'utf8' });
    assert.equal(r.status, 2, script);
    assert.match(r.stderr, /not a setting/, script);
  }
});

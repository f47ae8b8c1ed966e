#!/usr/bin/env node
// Runs a batch file in DOSBox-X (the WebAssembly build of the npm package
// `emulators`), headless in Node.js: the counterpart of run_dosbox.sh.
//
//   run_dosbox_x.js [-t SECONDS] [-5] [--cpu TYPE] [--set "SECTION KEY=VALUE"]...
//                   [--ro] [--screen FILE] DIR
//   run_dosbox_x.js [--cpu TYPE] [--set ...]... [--ro] [-5] --print-conf
//
// The files and folders under DIR become drive C: of a bundle, a zip that
// also holds .jsdos/dosbox.conf, whose [autoexec] mounts it and runs DIR's
// RUN.BAT with CALL. RUN.BAT must not end with EXIT, which would stop the
// emulator before the files can be read back. Unless -5 is given, DOS reports
// version 6.22 (DOSBox-X's own DOS says 5.00). The machine is that of the
// reference runs (tools/report/references/dosbox_machine.conf); each --set
// overrides one of its settings for this run, and --cpu TYPE is
// --set "cpu cputype=TYPE" (286, 8086, ...). With --ro drive C: is mounted
// read-only (DOSBox-X refuses no write to a file that is read-only on the
// host or marked with ATTRIB +R) and DIR/D, which must exist, becomes a
// writable drive D:. --screen writes the emulator's last frame as a PPM
// picture. --print-conf prints the dosbox.conf the bundle would hold, runs
// nothing and needs no DIR.
//
// When the batch file has run, DIR is replaced by drive C: as DOS left it:
// files that DOS deleted are gone, files that it made are there. A run that
// does not end within SECONDS (default 120) exits with 124; one in which the
// emulator crashed four times exits with 1.
'use strict';
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

const usage = 'usage: run_dosbox_x.js [-t SECONDS] [-5] [--cpu TYPE] [--set "SECTION KEY=VALUE"]... ' +
  '[--ro] [--screen FILE] DIR | [options] --print-conf';
let seconds = 120;
let dosVersion = '6 22';
const settings = [];
let readOnly = false;
let screenFile = null;
let printConf = false;
let once = false;  // this process is one attempt, started by the retrying parent
const args = process.argv.slice(2);
const value = () => {
  if (args.length === 0) { console.error(usage); process.exit(2); }
  return args.shift();
};
while (args.length > 0 && args[0].startsWith('-')) {
  const a = args.shift();
  if (a === '-t') seconds = Number(value());
  else if (a === '-5') dosVersion = null;
  else if (a === '--cpu') settings.push(`cpu cputype=${value()}`);
  else if (a === '--set') settings.push(value());
  else if (a === '--ro') readOnly = true;
  else if (a === '--screen') screenFile = value();
  else if (a === '--print-conf') printConf = true;
  else if (a === '--once') once = true;
  else { console.error(usage); process.exit(2); }
}
if (args.length !== (printConf ? 0 : 1) || !(seconds > 0)) { console.error(usage); process.exit(2); }
const dir = printConf ? null : path.resolve(args[0]);
if (dir && !fs.existsSync(path.join(dir, 'RUN.BAT'))) { console.error(`no RUN.BAT in ${dir}`); process.exit(2); }
if (dir && readOnly && !fs.existsSync(path.join(dir, 'D'))) { console.error(`--ro: no folder D in ${dir}`); process.exit(2); }

// The emulator is the page's copy, the version web/package.json pins.
const web = path.join(__dirname, '..', '..', 'web');
const dist = path.join(web, 'node_modules', 'emulators', 'dist');
const machineFile = path.join(__dirname, '..', '..', 'tools', 'report', 'references', 'dosbox_machine.conf');
if (!printConf && !fs.existsSync(path.join(dist, 'emulators.js'))) {
  console.error(`no emulators package in ${path.dirname(dist)}: scripts/setup.sh web (npm ci in ${web})`);
  process.exit(77);
}

// The package's emulators object, loaded into this process.
function loadEmulators() {
  // screenshot() builds a browser ImageData, which Node.js lacks.
  if (typeof global.ImageData === 'undefined') {
    global.ImageData = class ImageData {
      constructor(data, width, height) { this.data = data; this.width = width; this.height = height; }
    };
  }
  require(path.join(dist, 'emulators.js'));
  global.emulators.pathPrefix = dist + '/';
  return global.emulators;
}

// The batch file's end is told by a file that the autoexec writes after it.
const doneName = 'DONE.~X~';
const doneDrive = readOnly ? 'D' : 'C';
const autoexec = [
  readOnly ? 'mount c . -ro -q' : 'mount c . -q',
  ...(readOnly ? ['mount d ./D -q'] : []),
  'c:',
  ...(dosVersion ? [`ver set ${dosVersion}`] : []),
  'CALL RUN.BAT',
  `ECHO done>${doneDrive}:\\${doneName}`,
];
// The bundle's dosbox.conf: no mouse capture, the machine with the settings
// asked for, the autoexec. Throws on a setting that is none.
async function dosboxConf() {
  const { withSettings } = await import(pathToFileURL(path.join(web, 'page', 'dosbox_conf.js')));
  const machine = fs.readFileSync(machineFile, 'latin1');
  return `[sdl]\nautolock=false\n${withSettings(machine, settings)}[autoexec]\n${autoexec.join('\n')}\n`;
}

// The bundle: a zip (stored, not deflated) of .jsdos/dosbox.conf and every
// file and folder under DIR; folders have entries of their own, so that an
// empty one is there too.
function entriesUnder(root, rel = '') {
  const out = [];
  for (const e of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push({ name: `${r}/`, data: Buffer.alloc(0) }, ...entriesUnder(root, r));
    else if (e.isFile()) out.push({ name: r, data: fs.readFileSync(path.join(root, r)) });
  }
  return out;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data) {
  let c = 0xffffffff;
  for (const b of data) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'latin1');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(10, 4);  // version needed
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(10, 4);
    central.writeUInt16LE(10, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(name.endsWith('/') ? 0x10 : 0, 38);  // MS-DOS directory attribute
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}

// fsTree: {name, nodes: [...] for a folder or null for a file, size}.
function treeFiles(node, rel, out) {
  for (const n of node.nodes || []) {
    const r = rel ? `${rel}/${n.name}` : n.name;
    if (n.nodes) treeFiles(n, r, out);
    else out.push(r);
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One run of the bundle: the files of drive C: when the batch file has run,
// 'crashed' when the emulator ended first, 'timeout' when neither came in
// time.
async function runOnce(bundle) {
  const ci = await loadEmulators().dosboxXNode(bundle);
  let ended = false;
  ci.events().onExit(() => { ended = true; });
  const deadline = Date.now() + seconds * 1000;
  const donePath = readOnly ? `D/${doneName}` : doneName;
  let files = null;
  while (Date.now() < deadline && !ended) {
    const all = treeFiles(await ci.fsTree(), '', []);
    if (all.includes(donePath)) { files = all; break; }
    await sleep(100);
  }
  if (screenFile && !ended) await writeScreen(ci, screenFile);
  if (!files) {
    if (!ended) await ci.exit().catch(() => {});
    return ended ? 'crashed' : 'timeout';
  }
  const contents = [];
  for (const f of files) {
    if (f === donePath || f.startsWith('.jsdos/')) continue;
    contents.push([f, await ci.fsReadFile(f)]);
  }
  await ci.exit().catch(() => {});
  return contents;
}

const Crashed = 3;

// The emulator's own functions on a trap's stack, by the names its package
// ships beside the WebAssembly code.
function whereInWasm(e) {
  const frames = [...String(e.stack || '').matchAll(/wasm-function\[(\d+)\]/g)].map((m) => m[1]).slice(0, 4);
  if (frames.length === 0) return '';
  let names = new Map();
  try {
    for (const line of fs.readFileSync(path.join(dist, 'wdosbox-x.js.symbols'), 'latin1').split('\n')) {
      const at = line.indexOf(':');
      if (at > 0) names.set(line.slice(0, at), line.slice(at + 1));
    }
  } catch (_) { names = new Map(); }
  return ` in ${frames.map((f) => names.get(f) || `function ${f}`).join(' < ')}`;
}

// One attempt in this process; DIR becomes drive C: as DOS left it.
async function attempt() {
  process.on('uncaughtException', (e) => {
    console.error(`DOSBox-X crashed: ${String(e.message || e).split('\n')[0]}${whereInWasm(e)}`);
    process.exit(Crashed);
  });
  const bundle = zip([
    { name: '.jsdos/', data: Buffer.alloc(0) },
    { name: '.jsdos/dosbox.conf', data: Buffer.from(await dosboxConf(), 'latin1') },
    ...entriesUnder(dir),
  ]);
  const r = await runOnce(bundle);
  if (r === 'timeout') { console.error(`DOSBox-X did not finish within ${seconds} s`); return 124; }
  if (r === 'crashed') { console.error('DOSBox-X ended before the batch file had run'); return Crashed; }
  for (const e of fs.readdirSync(dir)) fs.rmSync(path.join(dir, e), { recursive: true, force: true });
  for (const [f, data] of r) {
    fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true });
    fs.writeFileSync(path.join(dir, f), data);
  }
  return 0;
}

// This build of DOSBox-X now and then traps in its own code, and the
// emulator then dies. Seen: in DOS_CloseFile as a program whose output is
// redirected ends (a quarter to a half of such runs), and in
// device_CON::Write when the shell writes to the console after a mode set
// (CLS, or our CLS.COM: one run in ten to twenty). Such a run says nothing
// of the program: it is reported and made again from the same files in a
// fresh process, at most four times.
const Attempts = 4;

async function main() {
  try {
    await dosboxConf();
  } catch (e) {
    console.error(e.message);
    return 2;
  }
  const { spawnSync } = require('child_process');
  for (let n = 1; n <= Attempts; n++) {
    const child = spawnSync(process.execPath, [__filename, '--once', ...process.argv.slice(2)], { stdio: 'inherit' });
    const rc = child.status === null ? 1 : child.status;
    if (rc !== Crashed) return rc;
    console.error(`(attempt ${n} of ${Attempts})`);
  }
  return 1;
}

// The emulator draws its frames at its own pace, which falls behind on a
// busy machine: the picture is taken once two shots 300 ms apart agree (the
// batch file has ended, so the screen no longer changes), or after 10 s.
async function settledScreenshot(ci) {
  let img = await ci.screenshot();
  for (const until = Date.now() + 10000; Date.now() < until;) {
    await sleep(300);
    const next = await ci.screenshot();
    const same = next.width === img.width && next.height === img.height &&
      Buffer.compare(Buffer.from(next.data.buffer, next.data.byteOffset, next.data.byteLength),
                     Buffer.from(img.data.buffer, img.data.byteOffset, img.data.byteLength)) === 0;
    img = next;
    if (same) break;
  }
  return img;
}

async function writeScreen(ci, file) {
  const img = await settledScreenshot(ci);
  const rgb = Buffer.alloc(img.width * img.height * 3);
  for (let i = 0, j = 0; i < img.data.length; i += 4) {
    rgb[j++] = img.data[i]; rgb[j++] = img.data[i + 1]; rgb[j++] = img.data[i + 2];
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${img.width} ${img.height}\n255\n`), rgb]));
}

if (printConf) {
  dosboxConf().then((conf) => process.stdout.write(conf), (e) => { console.error(e.message); process.exit(2); });
} else if (once) {
  attempt().then((rc) => process.exit(rc), (e) => { console.error(e); process.exit(1); });
} else {
  main().then((rc) => process.exit(rc));
}

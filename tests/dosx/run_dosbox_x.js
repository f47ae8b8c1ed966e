#!/usr/bin/env node
// Runs a batch file in DOSBox-X (the WebAssembly build of the npm package
// `emulators`), headless in Node.js: the counterpart of run_dosbox.sh.
//
//   run_dosbox_x.js [-t SECONDS] [-5] [--cpu TYPE] [--ro] [--screen FILE] DIR
//
// The files under DIR (subfolders too) become drive C: and its RUN.BAT runs
// there with CALL; RUN.BAT must not end with EXIT, which would stop the
// emulator before the files can be read back. Unless -5 is given, DOS reports
// version 6.22 (DOSBox-X's own DOS says 5.00). --cpu sets [cpu] cputype
// (286, 8086, ...; default auto). With --ro drive C: is mounted read-only
// (DOSBox-X refuses no write to a file that is read-only on the host or
// marked with ATTRIB +R) and DIR/D, which must exist, becomes a writable
// drive D:. --screen writes the emulator's last frame as a PPM picture.
//
// When the batch file has run, DIR is replaced by drive C: as DOS left it:
// files that DOS deleted are gone, files that it made are there. A run that
// does not end within SECONDS (default 120) exits with 124.
'use strict';
const fs = require('fs');
const path = require('path');

const usage = 'usage: run_dosbox_x.js [-t SECONDS] [-5] [--cpu TYPE] [--ro] [--screen FILE] DIR';
let seconds = 120;
let dosVersion = '6 22';
let cpuType = 'auto';
let readOnly = false;
let screenFile = null;
const args = process.argv.slice(2);
while (args.length > 1) {
  const a = args.shift();
  if (a === '-t') seconds = Number(args.shift());
  else if (a === '-5') dosVersion = null;
  else if (a === '--cpu') cpuType = args.shift();
  else if (a === '--ro') readOnly = true;
  else if (a === '--screen') screenFile = args.shift();
  else { console.error(usage); process.exit(2); }
}
if (args.length !== 1 || !(seconds > 0)) { console.error(usage); process.exit(2); }
const dir = path.resolve(args[0]);
if (!fs.existsSync(path.join(dir, 'RUN.BAT'))) { console.error(`no RUN.BAT in ${dir}`); process.exit(2); }
if (readOnly && !fs.existsSync(path.join(dir, 'D'))) { console.error(`--ro: no folder D in ${dir}`); process.exit(2); }

const dist = path.join(__dirname, 'node_modules', 'emulators', 'dist');
if (!fs.existsSync(path.join(dist, 'emulators.js'))) {
  console.error(`no emulators package in ${path.dirname(dist)}: run npm ci in ${__dirname}`);
  process.exit(77);
}
// screenshot() builds a browser ImageData, which Node.js lacks.
if (typeof global.ImageData === 'undefined') {
  global.ImageData = class ImageData {
    constructor(data, width, height) { this.data = data; this.width = width; this.height = height; }
  };
}
require(path.join(dist, 'emulators.js'));
const emulators = global.emulators;
emulators.pathPrefix = dist + '/';

// The batch file's end is told by a file that the autoexec writes after it.
const doneName = 'DONE.~X~';
const doneDrive = readOnly ? 'D' : 'C';
const autoexec = [
  readOnly ? 'mount c . -ro' : 'mount c .',
  ...(readOnly ? ['mount d ./D'] : []),
  'c:',
  ...(dosVersion ? [`ver set ${dosVersion}`] : []),
  'CALL RUN.BAT',
  `ECHO done>${doneDrive}:\\${doneName}`,
];
const dosboxConf = `[sdl]
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=${cpuType}
cycles=fixed 10000
[mixer]
nosound=true
[autoexec]
${autoexec.join('\n')}
`;

function filesUnder(root, rel = '') {
  const out = [];
  for (const e of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...filesUnder(root, r));
    else if (e.isFile()) out.push({ path: r, contents: new Uint8Array(fs.readFileSync(path.join(root, r))) });
  }
  return out;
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

async function main() {
  const init = [...filesUnder(dir), { dosboxConf, jsdosConf: { version: '8' } }];
  const ci = await emulators.dosboxXNode(init);
  const deadline = Date.now() + seconds * 1000;
  const donePath = readOnly ? `D/${doneName}` : doneName;
  let files = null;
  while (Date.now() < deadline) {
    const all = treeFiles(await ci.fsTree(), '', []);
    if (all.includes(donePath)) { files = all; break; }
    await sleep(100);
  }
  if (!files) {
    console.error(`DOSBox-X did not finish within ${seconds} s`);
    if (screenFile) await writeScreen(ci, screenFile);
    await ci.exit().catch(() => {});
    return 124;
  }
  if (screenFile) await writeScreen(ci, screenFile);
  const contents = [];
  for (const f of files) {
    if (f === donePath || f.startsWith('.jsdos/')) continue;
    contents.push([f, await ci.fsReadFile(f)]);
  }
  await ci.exit().catch(() => {});
  // DIR becomes drive C: as DOS left it.
  for (const e of fs.readdirSync(dir)) fs.rmSync(path.join(dir, e), { recursive: true, force: true });
  for (const [f, data] of contents) {
    fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true });
    fs.writeFileSync(path.join(dir, f), data);
  }
  return 0;
}

async function writeScreen(ci, file) {
  const img = await ci.screenshot();
  const rgb = Buffer.alloc(img.width * img.height * 3);
  for (let i = 0, j = 0; i < img.data.length; i += 4) {
    rgb[j++] = img.data[i]; rgb[j++] = img.data[i + 1]; rgb[j++] = img.data[i + 2];
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${img.width} ${img.height}\n255\n`), rgb]));
}

main().then((rc) => process.exit(rc), (e) => { console.error(e); process.exit(1); });

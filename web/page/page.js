// The page: a run of KOLVEX.EXE on the DOS screen, and the reader over the
// records of that run and of the files the visitor opens or drops.

import { startRun } from './dos_run.js';
import { distinctName } from './file_names.js';
import { loadReader } from './reader.js';
import { fillRecordsTable } from './records_view.js';

const $ = (id) => document.getElementById(id);

// What the page holds; nothing of it leaves the browser.
const state = {
  // The files read, in the order of their runs: { name, bytes, fromRun }.
  files: [],
  // A line for each file that could not be read.
  unread: [],
  // The report file of drive C: as the last run left it, carried into the
  // next run so that its records collect there, as on a PC.
  report: null,
  run: null,
  turns: 0,  // runs asked for
  urls: new Map(),  // link or image -> its blob: address
};

// A blob: address for an element's href or src, the one before it let go.
function setBlob(element, attribute, bytes, type) {
  const before = state.urls.get(element);
  if (before) URL.revokeObjectURL(before);
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  state.urls.set(element, url);
  element.setAttribute(attribute, url);
}

function say(text) {
  $('run-status').textContent = text;
}

// ---- the reader's view ------------------------------------------------------

let reader = null;
let readerFailed = null;  // why the reader could not load, when it could not

// The damage list: what the page could not do (a file it could not read, a
// reader that failed), then the reader's lines.
function showDamage(lines) {
  $('damage').replaceChildren(...[...state.unread, ...lines].map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

// The files opened, each with its button to remove it.
function showFiles() {
  const opened = state.files.filter((f) => !f.fromRun);
  $('files').replaceChildren(...opened.map((file) => {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.textContent = file.name;
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.setAttribute('aria-label', `Remove ${file.name}`);
    remove.addEventListener('click', () => removeFiles((f) => f === file));
    item.append(name, ` (${file.bytes.length} bytes) `, remove);
    return item;
  }));
  $('opened').hidden = opened.length === 0 && state.unread.length === 0;
}

// What the reader makes of the files; throws when it fails (a reader that
// aborts, an answer that is no JSON).
function readFiles(references, log) {
  reader.setFiles(state.files);
  const json = reader.json(references);
  const report = JSON.parse(json);
  const damage = reader.damage(references).split('\n').filter(Boolean);
  const any = report.runs.length > 0;
  return {
    json, report, damage,
    svg: any ? reader.svg(references, log) : null,
    // As kolvex-report --wide prints it in an 80-column terminal.
    table: any ? reader.table(references, 80, true) : null,
  };
}

function showRecords() {
  showFiles();
  if (!reader) {
    showDamage(readerFailed ? [readerFailed] : []);
    return;
  }
  let read;
  try {
    read = readFiles($('references').checked, $('log').checked);
  } catch (e) {
    // Nothing of the files before stays on show as if it were theirs.
    fillRecordsTable($('records'), { runs: [] });
    $('chart-figure').hidden = true;
    $('table-details').hidden = true;
    showDamage([`The reader failed on these files: ${e.message}`]);
    return;
  }
  fillRecordsTable($('records'), read.report);
  showDamage(read.damage);
  const any = read.svg !== null;
  $('chart-figure').hidden = !any;
  $('table-details').hidden = !any;
  if (!any) return;
  // The chart as an image: its texts (titles typed by anyone) stay text.
  setBlob($('chart'), 'src', read.svg, 'image/svg+xml');
  setBlob($('chart-download'), 'href', read.svg, 'image/svg+xml');
  setBlob($('json-download'), 'href', read.json, 'application/json');
  $('table-text').textContent = read.table;
}

// Reads the files opened or dropped, in their order; one that cannot be
// read is named in the damage list and left out. Never rejects.
async function addFiles(list) {
  for (const file of list) {
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      state.files.push({ name: distinctName(file.name, state.files.map((f) => f.name)), bytes, fromRun: false });
    } catch (e) {
      state.unread.push(`${file.name}: the file could not be read (${e.message})`);
    }
  }
  showRecords();
}

// Removes the opened files that `which` picks; with them go the lines of
// files that could not be read, once no file is left.
function removeFiles(which) {
  state.files = state.files.filter((f) => f.fromRun || !which(f));
  if (!state.files.some((f) => !f.fromRun)) state.unread = [];
  showRecords();
}

// The run's report file among the files: one entry, brought up to date
// after every run that wrote to it.
function takeRunReport(bytes) {
  const entry = state.files.find((f) => f.fromRun);
  if (entry) entry.bytes = bytes;
  else state.files.push({ name: distinctName('KOLVEX.RPT', state.files.map((f) => f.name)), bytes, fromRun: true });
  showRecords();
}

// ---- the run ----------------------------------------------------------------

let programBytes = null;
let machine = null;  // the reference machine's DOSBox configuration

function settings() {
  return {
    cycles: Number(new FormData($('settings')).get('cycles')),
    precise: $('precise').checked,
  };
}

// The record a run brought: kept for the next run's drive, offered for
// download and read with the files. Says whether there was one.
function keepRecord(bytes) {
  const grew = bytes !== null && (state.report === null || bytes.length > state.report.length);
  if (!grew) return false;
  state.report = bytes;
  setBlob($('download'), 'href', bytes, 'application/octet-stream');
  $('download').hidden = false;
  takeRunReport(bytes);
  return true;
}

async function run() {
  // A click while the last run is being stopped starts one run, not two.
  const turn = ++state.turns;
  if (state.run) {
    state.run.stop();
    await state.run.finished.catch(() => {});
  }
  if (turn !== state.turns) return;
  const { cycles, precise } = settings();
  const canvas = $('screen');
  const thisRun = startRun({
    emulators: window.emulators, exe: programBytes, machine, report: state.report,
    cycles, precise, day: new Date(), canvas,
    onRecord: () => say('Kolvex has written its record: press any key on the screen to end the run.'),
  });
  state.run = thisRun;
  canvas.focus();
  say(`Kolvex runs at ${cycles} cycles${precise ? ', precise timing' : ''}: click the screen, ` +
      'type a title and press Enter (Esc runs without a record), and a key at the end.');
  let bytes;
  try {
    bytes = await thisRun.finished;
  } catch (e) {
    if (state.run === thisRun) say(`DOSBox stopped: ${e.message}. Start a new run to try again.`);
    return;
  }
  // A run stopped for a newer one keeps the record it wrote all the same.
  const recorded = keepRecord(bytes);
  if (state.run !== thisRun) return;
  say(recorded ? 'The run is over: its record is read below, and KOLVEX.RPT is ready to download.'
    : 'The run is over and wrote no record (Esc bypasses the title and the report).');
}

// ---- start ------------------------------------------------------------------

async function start() {
  // A file dropped anywhere is read, never opened in place of the page.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files.length) addFiles([...e.dataTransfer.files]);
  });
  $('open').addEventListener('change', (e) => {
    const files = [...e.target.files];
    e.target.value = '';
    addFiles(files);
  });
  $('remove-all').addEventListener('click', () => removeFiles(() => true));
  for (const id of ['references', 'log']) $(id).addEventListener('change', showRecords);
  $('settings').addEventListener('submit', (e) => {
    e.preventDefault();
    run();
  });

  const readerLoaded = loadReader().then((r) => {
    reader = r;
    showRecords();
  }, (e) => {
    readerFailed = `The reader could not load: ${e.message}`;
    showRecords();
  });
  const served = async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return response;
  };
  try {
    programBytes = new Uint8Array(await (await served('KOLVEX.EXE')).arrayBuffer());
    machine = await (await served('dosbox_machine.conf')).text();
    window.emulators.pathPrefix = 'emulators/';
  } catch (e) {
    say(`The page could not load KOLVEX.EXE or DOSBox: ${e.message}`);
    return;
  }
  await Promise.all([run(), readerLoaded]);
}

start();

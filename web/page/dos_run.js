// One run of KOLVEX.EXE in the emulator (DOSBox in a Web Worker, from the
// npm package emulators): drive C: holds KOLVEX.EXE, the report file of the
// runs before and the batch file; the DOS screen is drawn on a canvas and
// the visitor's keys on it go to DOS.

import { KeyBridge, keepsFromBrowser } from './dos_keys.js';
import { withSettings } from './dosbox_conf.js';

export const Speeds = [3000, 10000, 30000];

// The batch file's end is told by a file it writes after Kolvex: the report
// can be read back then.
const DoneName = 'KXDONE.TXT';
const ReportName = 'KOLVEX.RPT';

// The DOS date of a day as the DATE command takes it: this DOSBox refuses
// slashes, and without it the record would carry the emulator's own date.
export function dosDate(day) {
  const two = (n) => String(n).padStart(2, '0');
  return `${two(day.getMonth() + 1)}-${two(day.getDate())}-${day.getFullYear()}`;
}

// The batch file: today's date, DOS 6.22 (the emulator's own DOS says 5.0,
// too old for Kolvex), the timing asked for, a clear screen, the run, then
// the end mark.
export function runBatch({ day, precise }) {
  return [
    '@ECHO OFF',
    `DATE ${dosDate(day)}`,
    'VER SET 6 22',
    ...(precise ? ['SET KOLVEX=PRECISE'] : []),
    'CLS',
    'KOLVEX.EXE',
    `ECHO done>${DoneName}`,
    '',
  ].join('\r\n');
}

// The configuration of a run: the machine of the reference runs (the text
// of dosbox_machine.conf, served beside the page) at the speed asked for,
// and the autoexec that runs the batch file.
export function dosboxConf(machine, cycles) {
  if (!Speeds.includes(cycles)) throw new Error(`no such speed: ${cycles}`);
  return `[sdl]
autolock=false
${withSettings(machine, [`cpu cycles=fixed ${cycles}`])}[autoexec]
mount c .
c:
CALL RUN.BAT
`;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A black screen until the emulator's first frame: none of a run before.
function clearScreen(canvas) {
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
}

// Draws the emulator's frames (RGB, three bytes a pixel) on the canvas, at
// most one a display frame, until the function it returns is called. The
// frame's size is asked of the emulator each time: it may have told it
// before this was listening.
function drawFrames(ci, canvas) {
  const context = canvas.getContext('2d');
  let image = null;
  let latest = null;
  let pending = false;
  let drawing = true;
  const draw = () => {
    pending = false;
    const width = ci.width();
    const height = ci.height();
    if (!drawing || !latest || !width || !height) return;
    if (!image || image.width !== width || image.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
    }
    const step = latest.length === image.data.length ? 4 : 3;
    const out = image.data;
    for (let i = 0, j = 0; j < out.length; i += step, j += 4) {
      out[j] = latest[i]; out[j + 1] = latest[i + 1]; out[j + 2] = latest[i + 2]; out[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  };
  ci.events().onFrame((rgb, rgba) => {
    latest = rgb || rgba;
    if (pending) return;
    pending = true;
    requestAnimationFrame(draw);
  });
  return () => { drawing = false; };
}

// The canvas's key events to DOS. Returns the function that detaches them.
function forwardKeys(ci, canvas) {
  const bridge = new KeyBridge((code, pressed) => ci.sendKeyEvent(code, pressed));
  const down = (e) => {
    if (bridge.keyDown(e) && keepsFromBrowser(e.key)) e.preventDefault();
  };
  const up = (e) => {
    if (bridge.keyUp(e) && keepsFromBrowser(e.key)) e.preventDefault();
  };
  const blur = () => bridge.releaseAll();
  canvas.addEventListener('keydown', down);
  canvas.addEventListener('keyup', up);
  canvas.addEventListener('blur', blur);
  return () => {
    canvas.removeEventListener('keydown', down);
    canvas.removeEventListener('keyup', up);
    canvas.removeEventListener('blur', blur);
  };
}

// A file in the root of drive C:, by its DOS name.
function fileIn(tree, name) {
  return (tree.nodes || []).find((n) => n.nodes === null && n.name.toUpperCase() === name) || null;
}

// Runs KOLVEX.EXE once. `emulators` is the package's object, `exe` the
// program's bytes, `machine` the reference machine's configuration text,
// `report` the report file's bytes so far (or null), the rest the run's
// settings; onRecord() is called once the report file has
// grown, when Kolvex waits for its closing key. Resolves, when the batch file
// has ended, with the report file's bytes as DOS left them (null when there
// is none); rejects when the emulator cannot start or ends first. stop()
// ends it early and blanks the screen at once; it then resolves with the
// report file when Kolvex had written its record (at least one look before:
// the record is written whole by then), else with null.
export function startRun({ emulators, exe, machine, report, cycles, precise, day, canvas, onRecord = () => {} }) {
  let stopped = false;
  let detach = () => {};
  let stopDrawing = () => {};
  const finished = (async () => {
    clearScreen(canvas);
    // Copies: the emulator hands the bytes over to its worker, which leaves
    // the buffers it was given empty.
    const files = [
      dosboxConf(machine, cycles),
      { path: 'KOLVEX.EXE', contents: exe.slice() },
      { path: 'RUN.BAT', contents: new TextEncoder().encode(runBatch({ day, precise })) },
      ...(report ? [{ path: ReportName, contents: report.slice() }] : []),
    ];
    const ci = await emulators.dosboxWorker(files);
    if (stopped) {
      await ci.exit();
      return null;
    }
    let ended = false;
    ci.events().onExit(() => { ended = true; });
    stopDrawing = drawFrames(ci, canvas);
    detach = forwardKeys(ci, canvas);
    try {
      const sizeBefore = report ? report.length : 0;
      let grown = false;
      let tree = await ci.fsTree();
      while (!stopped && !ended && !fileIn(tree, DoneName)) {
        const written = fileIn(tree, ReportName);
        if (!grown && written && written.size > sizeBefore) {
          grown = true;
          onRecord();
        }
        await sleep(200);
        tree = await ci.fsTree();
      }
      if (ended) throw new Error('the emulator ended before the run did');
      if (stopped && !grown) return null;
      const file = fileIn(tree, ReportName);
      const bytes = file ? await ci.fsReadFile(file.name) : null;
      // The termination line's frame reaches the canvas before the end.
      if (!stopped) await sleep(300);
      return bytes;
    } finally {
      detach();
      stopDrawing();
      if (!ended) await ci.exit().catch(() => {});
    }
  })();
  return {
    finished,
    // From now on the screen is blank and the keys reach this run no more.
    stop() {
      stopped = true;
      detach();
      stopDrawing();
      clearScreen(canvas);
    },
  };
}

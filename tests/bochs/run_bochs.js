#!/usr/bin/env node
// Runs a batch file on FreeDOS in Bochs, headless: the counterpart of
// run_freedos.js on a machine of another lineage (Bochs's own processor
// model, its BIOS and the LGPL VGA BIOS), with the same batch, COM1 and
// screen conventions (../freedos/dos_batch.js).
//
//   run_bochs.js --floppy IMG [-t SECONDS] [--ips N] [--rtc BASE]
//                [--hd DISK]... [--screen FILE] [--serial FILE]
//                [--trace TICKS OUT] BATCH
//
// IMG is a FreeDOS boot floppy; it is copied, never written. BATCH (lines
// with DOS line ends) becomes the copy's AUTOEXEC.BAT, with the end mark,
// A:\HOLD.COM and A:\LEVEL.BAT of dos_batch.js.
//
// Each --hd DISK is a raw hard disk image of whole cylinders of 16 heads and
// 63 sectors (C:, then D:), used in place, so the caller reads it with
// mtools afterwards. --ips runs exactly N instructions a second of the
// machine's own time (default 31250000, as QEMU's -icount shift 5), its
// timer chip and clock on that time (clock: sync=none); the clock (CMOS and
// DOS) starts at BASE, "2024-02-29T13:05:09" unless told. --screen FILE
// gets the text screen at the end mark (4000 bytes of cells, then the
// cursor's row and column); --serial FILE all that COM1 received.
// --trace TICKS OUT: at the end mark, once the screen is read, the machine
// runs on for 100 ticks of its timer's time (the BIOS counts the floppy
// motor's time out in its timer interrupt for 37 interrupts after a read,
// and after a precise Kolvex run Bochs raises IRQ 0 at every second tick:
// see MotorTicks), then Bochs's debugger traces every instruction for TICKS
// ticks more (HOLD.COM asleep between interrupts), each with the machine's
// time in instructions; its log goes to OUT.
//
// Bochs runs on a pseudo-terminal of its own (pty_run.py) that nothing is
// typed on until the end mark; its debugger (Debian's build has it) is
// told to continue at the start and is reached at the end mark by SIGINT.
// Bochs is ended by its process id on every path: at the end mark, at the
// time limit (default 60 s; exit 124, the screen shown on standard error),
// when Bochs fails (exit 1) and when this process is stopped (128 + the
// signal's number).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { EndMark, ScreenBytes, named, Cells, CursorPage0, copyFloppy, screenFile, screenText } =
  require('../freedos/dos_batch');

const usage = 'usage: run_bochs.js --floppy IMG [-t SECONDS] [--ips N] [--rtc BASE] [--hd DISK]... ' +
  '[--screen FILE] [--serial FILE] [--trace TICKS OUT] BATCH';
const opt = { seconds: 60, ips: 31250000, rtc: '2024-02-29T13:05:09', hd: [] };
const args = process.argv.slice(2);
while (args.length > 1) {
  const a = args.shift();
  if (a === '--floppy') opt.floppy = args.shift();
  else if (a === '-t') opt.seconds = Number(args.shift());
  else if (a === '--ips') opt.ips = Number(args.shift());
  else if (a === '--rtc') opt.rtc = args.shift();
  else if (a === '--hd') opt.hd.push(args.shift());
  else if (a === '--screen') opt.screen = args.shift();
  else if (a === '--serial') opt.serial = args.shift();
  else if (a === '--trace') opt.trace = { ticks: Number(args.shift()), out: args.shift() };
  else { console.error(usage); process.exit(2); }
}
const time0 = Date.parse(`${opt.rtc}Z`) / 1000;
if (args.length !== 1 || !opt.floppy || !(opt.seconds > 0) || opt.hd.length > 2 ||
    !Number.isInteger(opt.ips) || opt.ips < 1000000 || !/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/.test(opt.rtc) ||
    !Number.isInteger(time0) || (opt.trace && !(Number.isInteger(opt.trace.ticks) && opt.trace.ticks > 0 &&
    opt.trace.out !== undefined))) {
  console.error(usage);
  process.exit(2);
}
const batchFile = args[0];

const Heads = 16;
const Sectors = 63;
const PitHz = 1193182;  // timer channel 0's input clock
const CountsPerTick = named('platform/pc.h', 'TimerCountsPerTick');
// Time for the floppy motor's count to run out, with IRQ 0 at half its rate:
// seen on Bochs 2.7, channel 0 put back in mode 3 with the BIOS's divisor
// (as Kolvex's precise run leaves it) raises IRQ 0 every 131072 counts.
const MotorTicks = 100;
// A debugger command that does not come back within this is a Bochs that
// hangs: the runner must not wait past its limit for it.
const AnswerMs = 20000;
// How long Bochs may take to end after SIGTERM before it is killed.
const EndMs = 2000;

// The machine's time for n ticks of its timer, in Bochs's units: one an
// instruction.
const ticksOf = (n) => Math.ceil(n * CountsPerTick * opt.ips / PitHz);

function bochsrc(work) {
  const lines = [
    'megs: 16',
    'romimage: file=/usr/share/bochs/BIOS-bochs-latest',
    'vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest',
    'display_library: term',
    `cpu: count=1, ips=${opt.ips}, reset_on_triple_fault=1`,
    `clock: sync=none, time0=${time0}`,
    'floppya: 1_44=A.IMG, status=inserted',
    'ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14',
  ];
  opt.hd.forEach((disk, i) => {
    const bytes = fs.statSync(disk).size;
    const cylinders = bytes / (Heads * Sectors * 512);
    if (!Number.isInteger(cylinders) || cylinders < 1) {
      throw new Error(`${disk} is not whole cylinders of ${Heads} heads and ${Sectors} sectors`);
    }
    lines.push(`ata0-${i === 0 ? 'master' : 'slave'}: type=disk, path="${path.resolve(disk)}", mode=flat, ` +
      `cylinders=${cylinders}, heads=${Heads}, spt=${Sectors}, translation=none`);
  });
  lines.push('boot: floppy', 'com1: enabled=1, mode=file, dev=COM1.LOG', 'log: bochs.log',
    'debugger_log: debugger.log', 'panic: action=fatal', 'mouse: enabled=0', 'speaker: enabled=0');
  fs.writeFileSync(path.join(work, 'bochsrc'), lines.join('\n') + '\n');
  // The debugger stops before the first instruction; this lets it go on.
  fs.writeFileSync(path.join(work, 'CONT.RC'), 'c\n');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Bochs on its pseudo-terminal: what it prints, its process id, and its
// debugger's prompts ("<bochs:N> ") counted, so that a command is answered
// when the next prompt stands.
class Bochs {
  constructor(work) {
    this.pid = null;
    this.prompts = 0;
    this.helper = spawn('python3', [path.join(__dirname, 'pty_run.py'), 'bochs', '-q', '-unlock', '-f', 'bochsrc',
      '-rc', 'CONT.RC'],
      { cwd: work, stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, TZ: 'UTC', TERM: 'xterm' } });
    this.errors = '';
    this.helper.stderr.on('data', (d) => { this.errors += d; });
    this.helper.stdout.setEncoding('latin1');
    let tail = '';  // the end of what came before, for a prompt split between two reads
    this.helper.stdout.on('data', (d) => {
      const text = tail + d;
      tail = text.slice(-16);
      if (this.pid === null) {
        const m = text.match(/^pid (\d+)\n/);
        if (m) this.pid = Number(m[1]);
      }
      for (const p of text.matchAll(/<bochs:(\d+)> /g)) this.prompts = Math.max(this.prompts, Number(p[1]));
    });
    this.ended = new Promise((resolve) => this.helper.on('close', resolve));
    this.helper.on('error', (e) => { this.errors += e.message; });
  }

  running() { return this.helper.exitCode === null && this.helper.signalCode === null; }

  signal(name) {
    if (this.pid === null) return;
    try { process.kill(this.pid, name); } catch (_) { /* already gone */ }
  }

  // Until a prompt after the `after`th stands; false when none came in time.
  async prompt(after, ms) {
    const until = Date.now() + ms;
    while (this.prompts <= after) {
      if (!this.running() || Date.now() > until) return false;
      await sleep(20);
    }
    return true;
  }

  // Stops the machine for its debugger.
  async stop(ms = AnswerMs) {
    const before = this.prompts;
    this.signal('SIGINT');
    if (!(await this.prompt(before, ms))) throw new Error('Bochs\'s debugger did not stop the machine');
  }

  async command(text, ms = AnswerMs) {
    const before = this.prompts;
    this.helper.stdin.write(`${text}\r`);
    if (!(await this.prompt(before, ms))) throw new Error(`Bochs did not answer "${text}"`);
  }

  // The screen file from guest memory, with the machine stopped.
  async readScreen(work, ms) {
    const cells = path.join(work, 'cells.bin');
    const cursor = path.join(work, 'cursor.bin');
    await this.command(`writemem "${cells}" ${Cells} ${ScreenBytes}`, ms);
    await this.command(`writemem "${cursor}" ${CursorPage0} 2`, ms);
    return screenFile(fs.readFileSync(cells), fs.readFileSync(cursor));
  }

  // SIGTERM by its pid (at the debugger's prompt, its quit command first),
  // then SIGKILL when it has not ended in time; waits until it has.
  async end(atPrompt) {
    if (this.running() && atPrompt) this.helper.stdin.write('q\r');
    const polite = await Promise.race([this.ended.then(() => true), sleep(atPrompt ? 500 : 0).then(() => false)]);
    if (!polite) {
      this.signal('SIGTERM');
      const ended = await Promise.race([this.ended.then(() => true), sleep(EndMs).then(() => false)]);
      if (!ended) this.signal('SIGKILL');
    }
    this.signal('SIGKILL');
    await Promise.race([this.ended, sleep(EndMs)]);
    if (this.running()) this.helper.kill('SIGKILL');
    await this.ended;
    this.unlock();
  }

  // A Bochs that was killed leaves its lock beside each disk image.
  unlock() {
    for (const disk of opt.hd) fs.rmSync(`${disk}.lock`, { force: true });
  }
}

// The debugger's trace of TICKS ticks after the floppy motor's time out.
async function trace(bochs, work) {
  await bochs.command('xp /2hx 0x20');  // INT 8's vector: the timer interrupt's handler
  await bochs.command(`sb ${ticksOf(MotorTicks)}`);
  await bochs.command('c');
  await bochs.command('trace on');
  await bochs.command(`sb ${ticksOf(opt.trace.ticks)}`);
  await bochs.command('c');
  await bochs.command('trace off');
  fs.copyFileSync(path.join(work, 'debugger.log'), opt.trace.out);
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex_bochs_'));
  const serial = path.join(work, 'COM1.LOG');
  let bochs = null;
  const cleanUp = () => {
    if (bochs) {
      bochs.signal('SIGKILL');
      if (bochs.running()) bochs.helper.kill('SIGKILL');
      bochs.unlock();
    }
    fs.rmSync(work, { recursive: true, force: true });
  };
  process.on('exit', cleanUp);
  // Ended by a signal: Bochs ended as on every other path, then the shell's
  // status for the signal, 128 + its number.
  let stopping = false;
  for (const s of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    process.on(s, () => {
      if (stopping) return;
      stopping = true;
      (bochs ? bochs.end(false) : Promise.resolve()).finally(() => process.exit(128 + os.constants.signals[s]));
    });
  }

  copyFloppy(opt.floppy, path.join(work, 'A.IMG'), batchFile);
  fs.writeFileSync(serial, '');
  bochsrc(work);
  bochs = new Bochs(work);

  const deadline = Date.now() + opt.seconds * 1000;
  let failed = null;
  bochs.ended.then(() => { failed = failed || 'Bochs ended before the batch file did'; });
  let screen = null;
  let atPrompt = false;
  let rc = 0;
  while (!failed && Date.now() < deadline) {
    if (fs.readFileSync(serial, 'latin1').includes(EndMark)) {
      try {
        await bochs.stop();
        atPrompt = true;
        screen = await bochs.readScreen(work);
        if (opt.trace) await trace(bochs, work);
      } catch (e) {
        failed = e.message;
      }
      break;
    }
    await sleep(100);
  }
  if (!screen || failed) {
    if (!failed) {
      console.error(`FreeDOS did not finish the batch file within ${opt.seconds} s; its screen:`);
      rc = 124;
    } else {
      console.error(`run_bochs.js: ${failed}`);
      rc = 1;
    }
    if (bochs.running() && !screen) {
      try {
        if (!atPrompt) await bochs.stop(5000);
        atPrompt = true;
        console.error(screenText(await bochs.readScreen(work, 5000)).join('\n'));
      } catch (_) { /* no screen to show */ }
    }
    if (bochs.errors) console.error(bochs.errors.trim());
    const log = path.join(work, 'bochs.log');
    if (rc === 1 && fs.existsSync(log)) {
      console.error('the end of bochs.log:');
      console.error(fs.readFileSync(log, 'latin1').trim().split('\n').slice(-15).join('\n'));
    }
  }
  await bochs.end(atPrompt);
  if (rc !== 0) console.error(`run_bochs.js: Bochs (process ${bochs.pid}) ended`);
  if (opt.serial) fs.copyFileSync(serial, opt.serial);
  if (screen && opt.screen) fs.writeFileSync(opt.screen, screen);
  return rc;
}

main().then((rc) => process.exit(rc), (e) => { console.error(`run_bochs.js: ${e.message}`); process.exit(1); });

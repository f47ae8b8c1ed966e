#!/usr/bin/env node
// Runs a batch file on FreeDOS in QEMU, headless: the counterpart of
// run_dosbox.sh and run_dosbox_x.js on a real DOS kernel, a real BIOS
// (SeaBIOS) and DOS's own FAT code.
//
//   run_freedos.js --floppy IMG [-t SECONDS] [--icount SHIFT | --no-icount]
//                  [--rtc BASE] [--hd DISK]... [--ide] [--floppy-b IMG [--floppy-b-ro]]
//                  [--at TEXT KEY SHOT]... [--screen FILE] [--serial FILE]
//                  [--gdb SCRIPT OUT] BATCH
//   run_freedos.js --floppy IMG --as-is UNTIL [the options above]
//
// IMG is a FreeDOS boot floppy; it is copied, never written. BATCH (lines
// with DOS line ends) becomes the copy's AUTOEXEC.BAT, with the end mark,
// A:\HOLD.COM and A:\LEVEL.BAT of dos_batch.js.
//
// --as-is UNTIL boots IMG as it is, in place (a floppy the caller made, and
// reads with mtools afterwards): no AUTOEXEC.BAT of the runner's, no end
// mark. The run ends, with status 0, once every --at was answered and
// UNTIL stands anywhere on the screen; the screen then goes to --screen.
//
// Each --hd DISK is a raw hard disk image (C:, then D:), used in place, so
// the caller reads it with mtools afterwards. --floppy-b is drive B:,
// read-only to the guest with --floppy-b-ro (a write-protected disk).
// --icount runs exactly 10^9 / 2^SHIFT instructions a second of the
// machine's own time (default 5: 31.25 million); --no-icount lets QEMU run
// as fast as it translates, on the host's time. --ide puts the hard disks
// on the IDE channel instead of AHCI (a memory manager in virtual-8086 mode
// without -icount resets some boots on AHCI disks). The clock (CMOS and
// DOS) starts at BASE, "2024-02-29T13:05:09" unless told.
//
// --at TEXT KEY SHOT: when TEXT stands on the cursor's row, the screen goes
// to SHOT (as --screen writes it) and KEY is typed (a QEMU key name: a, f,
// ret, esc...). The --at options are met in order, each once the cursor has
// moved from where the one before it was answered. --screen FILE gets the text screen at the end
// mark: 4000 bytes, the 25 rows of 80 cells (character, attribute), then
// the cursor's row and column, one byte each. --serial FILE gets all that
// COM1 received. --gdb SCRIPT OUT: at the end mark, gdb runs SCRIPT (gdb
// -batch -x) against the machine through QEMU's gdb stub, as the batch left
// it (HOLD.COM asleep between interrupts), its output to OUT, before QEMU is
// ended; exit 1 when gdb fails.
//
// QEMU runs as a child of this process and is ended by its process id on
// every path: at the end mark, at the time limit (default 60 s; exit 124,
// the screen shown on standard error), when QEMU fails (exit 1) and when
// this process is stopped.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { EndMark, ScreenBytes, Cells, CursorPage0, copyFloppy, screenFile, screenText } = require('./dos_batch');

const usage = 'usage: run_freedos.js --floppy IMG [-t SECONDS] [--icount SHIFT | --no-icount] [--rtc BASE] ' +
  '[--hd DISK]... [--ide] [--floppy-b IMG [--floppy-b-ro]] [--at TEXT KEY SHOT]... [--screen FILE] ' +
  '[--serial FILE] [--gdb SCRIPT OUT] BATCH\n' +
  '       run_freedos.js --floppy IMG --as-is UNTIL [the options above]';
const opt = { seconds: 60, icount: 5, rtc: '2024-02-29T13:05:09', hd: [], at: [] };
const args = process.argv.slice(2);
while (args.length > 0 && args[0].startsWith('-')) {
  const a = args.shift();
  if (a === '--floppy') opt.floppy = args.shift();
  else if (a === '-t') opt.seconds = Number(args.shift());
  else if (a === '--icount') opt.icount = Number(args.shift());
  else if (a === '--no-icount') opt.icount = null;
  else if (a === '--ide') opt.ide = true;
  else if (a === '--rtc') opt.rtc = args.shift();
  else if (a === '--hd') opt.hd.push(args.shift());
  else if (a === '--floppy-b') opt.floppyB = args.shift();
  else if (a === '--floppy-b-ro') opt.floppyBReadOnly = true;
  else if (a === '--at') opt.at.push({ text: args.shift(), key: args.shift(), shot: args.shift() });
  else if (a === '--screen') opt.screen = args.shift();
  else if (a === '--serial') opt.serial = args.shift();
  else if (a === '--gdb') opt.gdb = { script: args.shift(), out: args.shift() };
  else if (a === '--as-is') opt.asIs = args.shift();
  else { console.error(usage); process.exit(2); }
}
if (args.length !== (opt.asIs === undefined ? 1 : 0) || opt.asIs === '' || !opt.floppy || !(opt.seconds > 0) || opt.hd.length > 2 ||
    opt.at.some((x) => x.shot === undefined) || (opt.gdb && opt.gdb.out === undefined)) {
  console.error(usage);
  process.exit(2);
}
const batchFile = args[0];  // none --as-is

// The QEMU machine protocol: one command at a time, its answer by id.
class Qmp {
  constructor(socket) {
    this.socket = socket;
    this.buffer = '';
    this.waiting = new Map();
    this.next = 1;
    socket.setEncoding('utf8');
    socket.on('data', (d) => {
      this.buffer += d;
      let at;
      while ((at = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, at);
        this.buffer = this.buffer.slice(at + 1);
        let msg;
        try { msg = JSON.parse(line); } catch (_) { continue; }
        if (msg.id !== undefined && this.waiting.has(msg.id)) {
          const { resolve, reject } = this.waiting.get(msg.id);
          this.waiting.delete(msg.id);
          if (msg.error) reject(new Error(`${msg.error.class}: ${msg.error.desc}`));
          else resolve(msg.return);
        }
      }
    });
    socket.on('close', () => {
      for (const { reject } of this.waiting.values()) reject(new Error('QEMU closed its monitor'));
      this.waiting.clear();
    });
  }
  // A QEMU that no longer answers must not hold the runner past its limit.
  call(execute, argumentsOf) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`QEMU did not answer ${execute}`));
      }, 10000);
      const settle = (f) => (v) => { clearTimeout(timer); f(v); };
      this.waiting.set(id, { resolve: settle(resolve), reject: settle(reject) });
      this.socket.write(JSON.stringify({ execute, arguments: argumentsOf, id }) + '\n');
    });
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function connect(sock, until) {
  while (Date.now() < until) {
    try {
      const socket = await new Promise((resolve, reject) => {
        const s = net.createConnection(sock);
        s.once('connect', () => resolve(s));
        s.once('error', reject);
      });
      const qmp = new Qmp(socket);
      await qmp.call('qmp_capabilities');
      return qmp;
    } catch (_) {
      await sleep(50);
    }
  }
  throw new Error('QEMU\'s monitor did not answer');
}

// The text screen's 4000 bytes and the cursor, straight from guest memory.
async function readScreen(qmp, work) {
  const cells = path.join(work, 'cells.bin');
  const bda = path.join(work, 'cursor.bin');
  await qmp.call('pmemsave', { val: Cells, size: ScreenBytes, filename: cells });
  await qmp.call('pmemsave', { val: CursorPage0, size: 2, filename: bda });
  return screenFile(fs.readFileSync(cells), fs.readFileSync(bda));
}

// gdb with the script against the stub, within the time left; null when it
// succeeded, else what went wrong.
function runGdb(gdbSock, deadline) {
  return new Promise((resolve) => {
    const out = fs.openSync(opt.gdb.out, 'w');
    const gdb = spawn('gdb', ['-q', '-batch', '-nx', '-ex', `target remote ${gdbSock}`, '-x', opt.gdb.script],
      { stdio: ['ignore', out, out] });
    const timer = setTimeout(() => { try { gdb.kill('SIGKILL'); } catch (_) { /* gone */ } },
      Math.max(1000, deadline - Date.now()));
    gdb.on('error', (e) => { clearTimeout(timer); fs.closeSync(out); resolve(`gdb: ${e.message}`); });
    gdb.on('close', (code, signal) => {
      clearTimeout(timer);
      fs.closeSync(out);
      resolve(code === 0 ? null : `gdb ended with ${signal || code} (its output in ${opt.gdb.out})`);
    });
  });
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex_freedos_'));
  const floppy = opt.asIs === undefined ? path.join(work, 'A.IMG') : opt.floppy;
  const serial = path.join(work, 'COM1.LOG');
  const sock = path.join(work, 'qmp.sock');
  const gdbSock = path.join(work, 'gdb.sock');
  let qemu = null;
  let qemuEnded = null;
  const endQemu = () => {
    if (qemu && qemu.exitCode === null && qemu.signalCode === null) {
      try { process.kill(qemu.pid, 'SIGKILL'); } catch (_) { /* already gone */ }
    }
  };
  const cleanUp = () => {
    endQemu();
    fs.rmSync(work, { recursive: true, force: true });
  };
  process.on('exit', cleanUp);
  // Ended by a signal: the shell's status for it, 128 + its number.
  for (const s of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(s, () => process.exit(128 + os.constants.signals[s]));

  if (opt.asIs === undefined) copyFloppy(opt.floppy, floppy, batchFile);
  fs.writeFileSync(serial, '');

  const qemuArgs = ['-m', '16', '-display', 'none', '-nic', 'none', '-no-reboot',
    '-drive', `file=${floppy},if=floppy,index=0,format=raw`];
  if (opt.floppyB) {
    qemuArgs.push('-drive',
      `file=${opt.floppyB},if=floppy,index=1,format=raw${opt.floppyBReadOnly ? ',readonly=on' : ''}`);
  }
  // The hard disks on an AHCI controller: SeaBIOS moves their sectors by
  // DMA there, where on the IDE channel every word is a port read that
  // QEMU emulates on its own, and a Kolvex run takes a third longer.
  if (opt.ide) {
    opt.hd.forEach((d, i) => qemuArgs.push('-drive', `file=${d},if=ide,index=${i},format=raw`));
  } else {
    if (opt.hd.length > 0) qemuArgs.push('-device', 'ahci,id=ahci');
    opt.hd.forEach((d, i) => qemuArgs.push('-drive', `id=hd${i},file=${d},if=none,format=raw`,
      '-device', `ide-hd,drive=hd${i},bus=ahci.${i}`));
  }
  qemuArgs.push('-boot', 'a', '-serial', `file:${serial}`, '-qmp', `unix:${sock},server,nowait`,
    '-rtc', `base=${opt.rtc},clock=vm`);
  if (opt.icount !== null) qemuArgs.push('-icount', `shift=${opt.icount},sleep=off`);
  if (opt.gdb) qemuArgs.push('-gdb', `unix:${gdbSock},server=on,wait=off`);
  let qemuErr = '';
  qemu = spawn('qemu-system-i386', qemuArgs, { stdio: ['ignore', 'ignore', 'pipe'] });
  qemu.stderr.on('data', (d) => { qemuErr += d; });
  qemuEnded = new Promise((resolve) => qemu.on('close', resolve));
  qemu.on('error', (e) => { qemuErr += String(e.message); });

  const deadline = Date.now() + opt.seconds * 1000;
  let failed = null;
  qemuEnded.then(() => { failed = failed || 'QEMU ended before the batch file did'; });
  let qmp;
  try {
    qmp = await connect(sock, deadline);
  } catch (e) {
    failed = failed || e.message;
  }
  const pending = [...opt.at];
  let answeredAt = -1;  // the cursor when the last key was typed
  let screen = null;
  let gdbFailed = null;
  while (!failed && Date.now() < deadline) {
    const received = fs.readFileSync(serial, 'latin1');
    if (received.includes(EndMark)) {
      screen = await readScreen(qmp, work);
      if (opt.gdb) gdbFailed = await runGdb(gdbSock, deadline);
      break;
    }
    if (pending.length > 0 || opt.asIs !== undefined) {
      const now = await readScreen(qmp, work);
      if (pending.length === 0 && screenText(now).some((row) => row.includes(opt.asIs))) {
        screen = now;
        break;
      }
      const cursor = now.readUInt16BE(ScreenBytes);
      if (pending.length > 0 && cursor !== answeredAt && screenText(now)[now[ScreenBytes]].includes(pending[0].text)) {
        const { key, shot } = pending.shift();
        fs.writeFileSync(shot, now);
        await qmp.call('send-key', { keys: [{ type: 'qcode', data: key }] });
        answeredAt = cursor;
      }
    }
    await sleep(100);
  }
  let rc = 0;
  if (!screen) {
    if (!failed) {
      console.error(opt.asIs === undefined ? `DOS did not finish the batch file within ${opt.seconds} s; its screen:`
        : `"${opt.asIs}" did not come on the screen within ${opt.seconds} s; the screen:`);
      rc = 124;
    } else {
      console.error(`run_freedos.js: ${failed}`);
      rc = 1;
    }
    if (qmp && qemu.exitCode === null) {
      try { console.error(screenText(await readScreen(qmp, work)).join('\n')); } catch (_) { /* gone */ }
    }
    if (qemuErr) console.error(qemuErr.trim());
  }
  endQemu();
  await qemuEnded;
  if (rc !== 0) console.error(`run_freedos.js: QEMU (process ${qemu.pid}) ended`);
  if (opt.serial) fs.copyFileSync(serial, opt.serial);
  if (screen && opt.screen) fs.writeFileSync(opt.screen, screen);
  if (gdbFailed) {
    console.error(`run_freedos.js: ${gdbFailed}`);
    rc = 1;
  }
  if (screen && pending.length > 0) {
    console.error(`run_freedos.js: never on the screen: "${pending[0].text}"`);
    rc = 1;
  }
  return rc;
}

main().then((rc) => process.exit(rc), (e) => { console.error(`run_freedos.js: ${e.message}`); process.exit(1); });

// What a runner of a real DOS shares with the others, whatever machine it
// boots: the boot floppy's copy with the batch file as its AUTOEXEC.BAT, the
// end mark and the error levels sent to COM1, and the text screen's layout
// in guest memory and in the screen files the runners write.
//
// The copy's AUTOEXEC.BAT is "@ECHO OFF", the batch file, the end mark sent
// to COM1 and A:\HOLD.COM, which sleeps until the machine is ended, so that
// the screen stays as the batch left it. The copy also gets A:\LEVEL.BAT:
// "CALL A:\LEVEL.BAT NAME" after a program sends "LEVEL NAME nnn" to COM1,
// nnn its error level in three digits as IF ERRORLEVEL tells it.
//
// A screen file holds 4000 bytes, the 25 rows of 80 cells (character,
// attribute), then the cursor's row and column, one byte each.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const EndMark = '~END~';
const ScreenBytes = 4000;

// The machine's places by the names the programs use for them, read from
// the headers that hold their numbers.
function named(header, name) {
  const text = fs.readFileSync(path.join(__dirname, '..', '..', header), 'utf8');
  const m = text.match(new RegExp(`constexpr \\w+ ${name} = (0x[0-9A-Fa-f]+);`));
  if (!m) throw new Error(`${name} is not named in ${header}`);
  return Number(m[1]);
}
// The colour text screen's cells, and page 0's cursor in the BIOS data
// area: column, then row.
const Cells = named('platform/pc.h', 'ColourTextSeg') * 16;
const CursorPage0 = named('platform/pc.h', 'BiosDataSeg') * 16 + named('platform/virtual/hardware.h', 'CursorColumnOff');

// IF ERRORLEVEL n is true for n and above: the level's digits one at a
// time, each the highest whose test holds (a test above 255 is never made:
// FreeCOM takes one as true). A few lines instead of one test per level,
// since FreeCOM reads a batch file line by line from the floppy.
function levelBat() {
  return [
    '@ECHO OFF',
    'SET H=0',
    'IF ERRORLEVEL 100 SET H=1',
    'IF ERRORLEVEL 200 SET H=2',
    'SET L=1 2 3 4 5 6 7 8 9',
    'IF ERRORLEVEL 200 SET L=1 2 3 4 5',
    'SET T=0',
    'FOR %%D IN (%L%) DO IF ERRORLEVEL %H%%%D0 SET T=%%D',
    'SET L=1 2 3 4 5 6 7 8 9',
    'IF ERRORLEVEL 250 SET L=1 2 3 4 5',
    'SET U=0',
    'FOR %%D IN (%L%) DO IF ERRORLEVEL %H%%T%%%D SET U=%%D',
    'ECHO LEVEL %1 %H%%T%%U% >COM1',
    'SET H=', 'SET T=', 'SET U=', 'SET L=',
  ].join('\r\n') + '\r\n';
}

// sti; hlt; jmp back to the hlt: sleeps through every interrupt.
const HoldCom = Buffer.from([0xfb, 0xf4, 0xeb, 0xfd]);

function autoexec(batchFile) {
  let body = fs.readFileSync(batchFile, 'latin1');
  if (body.length > 0 && !body.endsWith('\r\n')) body += '\r\n';
  return `@ECHO OFF\r\n${body}ECHO ${EndMark} >COM1\r\nA:\\HOLD.COM\r\n`;
}

function mcopy(image, files) {
  for (const [name, data] of files) {
    const r = spawnSync('mcopy', ['-o', '-i', image, '-', `::${name}`], { input: data });
    if (r.status !== 0) throw new Error(`mcopy ${name} onto the floppy: ${r.stderr || r.error}`);
  }
}

// copyFloppy(FLOPPY, COPY, BATCH): COPY becomes a writable copy of the boot
// floppy FLOPPY with BATCH as its AUTOEXEC.BAT, LEVEL.BAT and HOLD.COM.
function copyFloppy(floppy, copy, batchFile) {
  fs.copyFileSync(floppy, copy);
  fs.chmodSync(copy, 0o644);
  mcopy(copy, [['AUTOEXEC.BAT', Buffer.from(autoexec(batchFile), 'latin1')],
    ['LEVEL.BAT', Buffer.from(levelBat(), 'latin1')], ['HOLD.COM', HoldCom]]);
}

// A screen file from the cells and the two bytes of the BIOS data area's
// cursor (column, row).
function screenFile(cells, cursor) {
  return Buffer.concat([cells, Buffer.from([cursor[1], cursor[0]])]);
}

// The rows of a screen file as text: printable ASCII as it is, NUL as a
// blank, anything else as '.', trailing blanks dropped.
function screenText(screen) {
  const rows = [];
  for (let r = 0; r < 25; r++) {
    let row = '';
    for (let c = 0; c < 80; c++) {
      const ch = screen[(r * 80 + c) * 2];
      row += ch >= 0x20 && ch < 0x7f ? String.fromCharCode(ch) : ch === 0 ? ' ' : '.';
    }
    rows.push(row.trimEnd());
  }
  return rows;
}

module.exports = { EndMark, ScreenBytes, named, Cells, CursorPage0, levelBat, HoldCom, autoexec, mcopy, copyFloppy,
  screenFile, screenText };

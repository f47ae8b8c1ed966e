// The page's key handling, file names and batch file, without a browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeyBridge, Shift, emulatorKey, keepsFromBrowser } from '../../web/page/dos_keys.js';
import { dosDate, dosboxConf, runBatch } from '../../web/page/dos_run.js';
import { distinctName } from '../../web/page/file_names.js';

test('each key the title editor needs has the emulator code DOS reads it by', () => {
  const cases = [
    // key, code, Shift it needs (null: either)
    ['a', 65, false], ['z', 90, false], ['A', 65, true], ['Z', 90, true],
    ['0', 48, false], ['9', 57, false], [')', 48, true], ['!', 49, true], ['&', 55, true],
    [',', 44, false], ['.', 46, false], ['-', 45, false], ['/', 47, false], [';', 59, false],
    [':', 59, true], ['(', 57, true], ['"', 39, true], ["'", 39, false], ['@', 50, true],
    ['_', 45, true], ['+', 61, true], ['=', 61, false], ['\\', 92, false], ['|', 92, true],
    [' ', 32, null], ['Enter', 257, null], ['Escape', 256, null], ['Backspace', 259, null],
    ['Tab', 258, null], ['ArrowRight', 262, null], ['ArrowLeft', 263, null],
    ['ArrowDown', 264, null], ['ArrowUp', 265, null], ['Home', 268, null], ['End', 269, null],
    ['Shift', Shift, null],
  ];
  for (const [key, code, shift] of cases) {
    assert.deepEqual(emulatorKey(key), { code, shift }, `key ${JSON.stringify(key)}`);
  }
  // Keys DOS's US keyboard has not got are not sent at all.
  for (const key of ['é', 'ß', '€', 'Dead', 'F13', 'Unidentified', 'Control', 'AltGraph']) {
    assert.equal(emulatorKey(key), null, `key ${key}`);
  }
});

test('Tab, Backspace, Space and the moving keys stay away from the browser, its own keys do not', () => {
  for (const key of ['Tab', 'Backspace', ' ', 'ArrowLeft', 'Home', 'End', 'a', 'Enter']) {
    assert.equal(keepsFromBrowser(key), true, key);
  }
  for (const key of ['F5', 'F12', 'Shift', 'Control', 'é']) assert.equal(keepsFromBrowser(key), false, key);
});

// Key events as the browser sends them: [type, key, code, modifiers?].
const down = (key, code = key, mods = {}) => ['keydown', { key, code, ...mods }];
const up = (key, code = key, mods = {}) => ['keyup', { key, code, ...mods }];

function presses(events) {
  const sent = [];
  const bridge = new KeyBridge((code, pressed) => sent.push(`${code}${pressed ? '+' : '-'}`));
  const taken = events.map(([type, e]) => (type === 'blur' ? bridge.releaseAll() : type === 'keydown' ? bridge.keyDown(e) : bridge.keyUp(e)));
  return { sent, taken };
}

test('Shift is pressed around a character as it needs, and left as the visitor holds it', () => {
  const cases = [
    ['a capital typed without Shift (script, Caps Lock) gets a Shift around it',
      [down('W', 'KeyW'), up('W', 'KeyW')], ['340+', '87+', '87-', '340-']],
    ['a capital typed with Shift held: the visitor\'s Shift alone',
      [down('Shift', 'ShiftLeft'), down('W', 'KeyW'), up('W', 'KeyW'), up('Shift', 'ShiftLeft')],
      ['340+', '87+', '87-', '340-']],
    ['a small letter typed with Shift and Caps Lock: Shift let go for it, then back',
      [down('Shift', 'ShiftLeft'), down('a', 'KeyA'), up('a', 'KeyA'), up('Shift', 'ShiftLeft')],
      ['340+', '340-', '65+', '65-', '340+', '340-']],
    ['Shift let go before the letter: the letter is released by its key, then Shift',
      [down('Shift', 'ShiftLeft'), down('W', 'KeyW'), up('Shift', 'ShiftLeft'), up('w', 'KeyW')],
      ['340+', '87+', '87-', '340-']],
    ['a shifted symbol: Shift and the key under it', [down(':', 'Semicolon'), up(':', 'Semicolon')],
      ['340+', '59+', '59-', '340-']],
    ['a held key repeats as fresh presses', [down('a', 'KeyA'), down('a', 'KeyA', { repeat: true }), up('a', 'KeyA')],
      ['65+', '65-', '65+', '65-']],
    ['Enter leaves Shift as it is', [down('Enter'), up('Enter')], ['257+', '257-']],
    ['losing the focus releases every key held', [down('Shift', 'ShiftLeft'), down('b', 'KeyB'), ['blur']],
      ['340+', '340-', '66+', '66-']],
  ];
  for (const [what, events, expected] of cases) assert.deepEqual(presses(events).sent, expected, what);
});

test('keys with Ctrl, Alt or Meta and keys DOS has not got stay the browser\'s', () => {
  const { sent, taken } = presses([down('r', 'KeyR', { ctrlKey: true }), down('l', 'KeyL', { metaKey: true }),
    down('F5'), up('F5'), up('r', 'KeyR')]);
  assert.deepEqual(sent, []);
  assert.deepEqual(taken, [false, false, false, false, false]);
});

test('a dropped file keeps its name unless one of that name is there already', () => {
  const cases = [
    ['KOLVEX.RPT', [], 'KOLVEX.RPT'],
    ['KOLVEX.RPT', ['OTHER.RPT'], 'KOLVEX.RPT'],
    ['KOLVEX.RPT', ['KOLVEX.RPT'], 'KOLVEX.RPT (2)'],
    ['KOLVEX.RPT', ['KOLVEX.RPT', 'KOLVEX.RPT (2)'], 'KOLVEX.RPT (3)'],
    ['KOLVEX.RPT', ['KOLVEX.RPT', 'KOLVEX.RPT (3)'], 'KOLVEX.RPT (2)'],
    // Without regard to case, on either side, as DOS names are.
    ['Kolvex.Rpt', ['KOLVEX.RPT'], 'Kolvex.Rpt (2)'],
    ['KOLVEX.RPT', ['kolvex.rpt'], 'KOLVEX.RPT (2)'],
    ['kolvex.rpt', ['KOLVEX.RPT', 'Kolvex.Rpt (2)'], 'kolvex.rpt (3)'],
  ];
  for (const [name, taken, expected] of cases) assert.equal(distinctName(name, taken), expected, `${name} among ${taken}`);
});

test('the batch file dates DOS as the browser\'s day, with dashes, before DOS 6.22 and the run', () => {
  const cases = [
    [new Date(2026, 0, 5), '01-05-2026'],
    [new Date(2024, 1, 29, 23, 59), '02-29-2024'],
    [new Date(2026, 11, 31, 0, 0), '12-31-2026'],
  ];
  for (const [day, text] of cases) assert.equal(dosDate(day), text);

  const plain = runBatch({ day: new Date(2026, 11, 25), precise: false }).split('\r\n');
  const precise = runBatch({ day: new Date(2026, 11, 25), precise: true }).split('\r\n');
  assert.ok(plain.indexOf('DATE 12-25-2026') >= 0 && plain.indexOf('DATE 12-25-2026') < plain.indexOf('VER SET 6 22'));
  assert.ok(plain.indexOf('VER SET 6 22') < plain.indexOf('KOLVEX.EXE'));
  assert.equal(plain.some((l) => /KOLVEX=/i.test(l)), false);
  assert.ok(precise.indexOf('SET KOLVEX=PRECISE') >= 0 && precise.indexOf('SET KOLVEX=PRECISE') < precise.indexOf('KOLVEX.EXE'));
});

test('the machine runs at one of the offered speeds and no other', () => {
  const machine = '[cpu]\ncore=normal\ncycles=fixed 10000\n';
  for (const cycles of [3000, 10000, 30000]) {
    assert.match(dosboxConf(machine, cycles), new RegExp(`^\\[cpu\\]\ncore=normal\ncycles=fixed ${cycles}\n\\[autoexec\\]$`, 'm'));
  }
  for (const cycles of [0, 2999, 'max', 3000.5]) assert.throws(() => dosboxConf(machine, cycles), /no such speed/);
});

// The browser's keys as the emulator's key codes. The emulator takes a key
// by its code (those of GLFW: the US layout's unshifted character for a
// printable key) pressed and released; the character DOS sees follows from
// the keys held, so a capital letter or a shifted symbol needs a Shift
// pressed around it. Keys are told apart by KeyboardEvent.key, the character
// the visitor's own layout typed, so any layout types what its keys show.

export const Shift = 340;

const named = new Map([
  ['Enter', 257], ['Escape', 256], ['Backspace', 259], ['Tab', 258], [' ', 32],
  ['ArrowRight', 262], ['ArrowLeft', 263], ['ArrowDown', 264], ['ArrowUp', 265],
  ['Home', 268], ['End', 269], ['Delete', 261], ['Insert', 260],
  ['PageUp', 266], ['PageDown', 267],
]);

// The printable characters of the US layout without Shift, and those with
// Shift by the key under them.
const plain = "`-=[]\\;',./";
const shifted = new Map([
  ['~', '`'], ['!', '1'], ['@', '2'], ['#', '3'], ['$', '4'], ['%', '5'], ['^', '6'],
  ['&', '7'], ['*', '8'], ['(', '9'], [')', '0'], ['_', '-'], ['+', '='], ['{', '['],
  ['}', ']'], ['|', '\\'], [':', ';'], ['"', "'"], ['<', ','], ['>', '.'], ['?', '/'],
]);

// The emulator's key for a KeyboardEvent.key: { code, shift }, where shift
// is true when the character needs Shift held, false when it needs Shift
// released (a small letter, a digit, an unshifted symbol) and null when
// Shift does not matter (Enter, the arrows, ...). Null for a key the DOS
// keyboard has not got (a letter with an accent, a dead key, F13).
export function emulatorKey(key) {
  if (named.has(key)) return { code: named.get(key), shift: null };
  if (key === 'Shift') return { code: Shift, shift: null };
  if (key.length !== 1) return null;
  if (key >= 'a' && key <= 'z') return { code: key.toUpperCase().charCodeAt(0), shift: false };
  if (key >= 'A' && key <= 'Z') return { code: key.charCodeAt(0), shift: true };
  if (key >= '0' && key <= '9') return { code: key.charCodeAt(0), shift: false };
  if (plain.includes(key)) return { code: key.charCodeAt(0), shift: false };
  if (shifted.has(key)) return { code: shifted.get(key).charCodeAt(0), shift: true };
  return null;
}

// The keys the browser must not act on while the DOS screen has the focus:
// Tab would move the focus away, Backspace and Space would go back or scroll,
// the arrows and Home and End would scroll.
export function keepsFromBrowser(key) {
  return key !== 'Shift' && emulatorKey(key) !== null;
}

// Turns the key events of one element into the emulator's key presses and
// releases through send(code, pressed). A key is released by the physical
// key (KeyboardEvent.code) that pressed it, since Shift may change the
// character between the two events. Shift is held for the emulator as the
// character needs: pressed around a capital typed with Caps Lock, released
// around a small letter typed with Shift and Caps Lock, and put back as the
// visitor holds it once the key is released.
export class KeyBridge {
  constructor(send) {
    this.send = send;
    this.shiftHeld = false;   // by the visitor
    this.shiftSent = false;   // as the emulator has it
    this.down = new Map();    // physical key -> { code, shift }
  }

  setShift(pressed) {
    if (this.shiftSent === pressed) return;
    this.shiftSent = pressed;
    this.send(Shift, pressed);
  }

  // The Shift the emulator should hold: that of a key still down that needs
  // one, else the visitor's.
  settleShift() {
    for (const k of this.down.values()) if (k.shift !== null) return this.setShift(k.shift);
    this.setShift(this.shiftHeld);
  }

  // Returns true when the event was the emulator's (the caller then keeps it
  // from the browser where keepsFromBrowser says so).
  keyDown(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    if (event.key === 'Shift') {
      this.shiftHeld = true;
      if (this.down.size === 0) this.setShift(true);
      return true;
    }
    const k = emulatorKey(event.key);
    if (!k) return false;
    const id = event.code || event.key;
    const before = this.down.get(id);
    if (before) this.send(before.code, false);  // a repeat: released and pressed again
    this.down.set(id, k);
    if (k.shift !== null) this.setShift(k.shift);
    this.send(k.code, true);
    return true;
  }

  keyUp(event) {
    if (event.key === 'Shift') {
      this.shiftHeld = false;
      if (this.down.size === 0) this.setShift(false);
      return true;
    }
    const id = event.code || event.key;
    const k = this.down.get(id);
    if (!k) return false;
    this.down.delete(id);
    this.send(k.code, false);
    this.settleShift();
    return true;
  }

  // Everything released, as when the screen loses the focus: a key the
  // emulator still held would repeat for ever.
  releaseAll() {
    for (const k of this.down.values()) this.send(k.code, false);
    this.down.clear();
    this.shiftHeld = false;
    this.setShift(false);
  }
}

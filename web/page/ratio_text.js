// A run's ratio to the first run as kolvex-report's table writes it (C's
// printf: "%.0f" from 100 up, "%.2f" from 0.1 and for 0, "%.2g" below), to
// the digit: the rounding is done on the exact value of the double, half to
// even as printf does it, where toFixed would round a half up.

// x (finite, not negative) exactly: m × 2^e.
function exactly(x) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const bits = view.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & ((1n << 52n) - 1n);
  return biased === 0 ? { m: fraction, e: -1074 } : { m: fraction | (1n << 52n), e: biased - 1075 };
}

// x × 10^digits rounded to a whole number, half to even.
function scaled(x, digits) {
  const { m, e } = exactly(x);
  let num = m;
  let den = 1n;
  if (digits >= 0) num *= 10n ** BigInt(digits);
  else den *= 10n ** BigInt(-digits);
  if (e >= 0) num <<= BigInt(e);
  else den <<= BigInt(-e);
  const q = num / den;
  const twice = 2n * (num % den);
  return twice > den || (twice === den && q % 2n === 1n) ? q + 1n : q;
}

// "%.{decimals}f".
function fixed(x, decimals) {
  const digits = scaled(x, decimals).toString().padStart(decimals + 1, '0');
  return decimals === 0 ? digits : `${digits.slice(0, -decimals)}.${digits.slice(-decimals)}`;
}

// "%.2g" for 0 < x < 0.1: two significant digits, trailing zeros dropped, in
// exponent form below 10^-4.
function twoSignificant(x) {
  let exponent = Math.floor(Math.log10(x));
  let n = scaled(x, 1 - exponent);
  // The logarithm may miss by one near a power of ten, and the rounding
  // may carry into the next one.
  while (n < 10n) n = scaled(x, 1 - --exponent);
  while (n >= 100n) n = scaled(x, 1 - ++exponent);
  const [first, second] = n.toString();
  if (exponent >= -4) return `0.${'0'.repeat(-exponent - 1)}${first}${second}`.replace(/0+$/, '');
  const mantissa = second === '0' ? first : `${first}.${second}`;
  return `${mantissa}e-${String(-exponent).padStart(2, '0')}`;
}

export function ratioText(r) {
  if (r >= 100) return fixed(r, 0);
  if (r >= 0.1 || r === 0) return fixed(r, 2);
  return twoSignificant(r);
}

// The page's table texts that are not the reader's own: a run's ratio to
// the first, as kolvex-report's table writes it, and the date with its day
// of the year labelled.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { ratioText } from '../../web/page/ratio_text.js';
import { dateText, ratioToFirst } from '../../web/page/records_view.js';

test('a ratio reads as printf writes it: %.0f from 100, %.2f from 0.1, %.2g below, halves to even', () => {
  const cases = [
    [0, '0.00'], [1, '1.00'], [2.5, '2.50'], [0.1, '0.10'],
    // Exact halves go to the even digit, where toFixed would go up.
    [0.125, '0.12'], [2.125, '2.12'], [2.375, '2.38'], [150.5, '150'], [151.5, '152'],
    // Rounding that carries into the next decade.
    [99.995, '100.00'], [99.999, '100.00'], [0.09995, '0.1'], [0.000099996, '0.0001'],
    // Two significant digits, trailing zeros dropped, exponent form below 10^-4.
    [0.05, '0.05'], [0.0125, '0.013'], [0.00015, '0.00015'], [1e-5, '1e-05'], [1.25e-5, '1.3e-05'], [7.5e-7, '7.5e-07'],
    [100, '100'], [12345.5, '12346'],
  ];
  for (const [r, text] of cases) assert.equal(ratioText(r), text, String(r));

  // And over ratios of figures of every size, against printf itself.
  const ratios = [];
  let seed = 12345;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return 1 + (seed % n); };
  for (let i = 0; i < 5000; i++) {
    const a = next(500000);
    const b = next(i % 2 ? 300 : 3000000);
    ratios.push(a / b, b / a);
  }
  const printf = execFileSync('python3', ['-c', `import sys
for l in sys.stdin:
    r = float(l)
    print(('%.0f' if r >= 100 else '%.2f' if r >= 0.1 or r == 0 else '%.2g') % r)`],
  { input: `${ratios.map((r) => r.toPrecision(17)).join('\n')}\n`, encoding: 'utf8' }).trim().split('\n');
  assert.deepEqual(ratios.map(ratioText), printf);
});

test('a ratio needs both figures and a first one that is not 0', () => {
  const cases = [
    [{ value: 5200 }, { value: 2275 }, '2.29'],
    [{ value: 9.996 }, { value: 2.998 }, '3.33'],
    [{ value: 0 }, { value: 2275 }, '0.00'],
    [{ value: 5200 }, { value: 0 }, '-'],
    [{ value: null }, { value: 2275 }, '-'],
    [{ value: 5200 }, { value: null }, '-'],
    [undefined, { value: 2275 }, '-'],
  ];
  for (const [figure, first, text] of cases) assert.equal(ratioToFirst(figure, first), text, JSON.stringify([figure, first]));
});

test('the date\'s last number is labelled as the day of the year, from the reader\'s day_of_year or the date', () => {
  const cases = [
    // The reader's JSON without day_of_year: the number ending the date.
    [{ date: 'Tue Dec 22 2026 356' }, 'Tue Dec 22 2026 (day 356 of the year)'],
    [{ date: 'Mon Jan  4 2027   4' }, 'Mon Jan  4 2027 (day 4 of the year)'],
    [{ date: 'Mon Jan  4 2027' }, 'Mon Jan  4 2027'],
    [{ date: null }, null],
    // With it: its number, the date's own left out once.
    [{ date: 'Mon Jan  4 2027   4', day_of_year: 4 }, 'Mon Jan  4 2027 (day 4 of the year)'],
    [{ date: 'Mon Jan  4 2027 004', day_of_year: 4 }, 'Mon Jan  4 2027 (day 4 of the year)'],
    [{ date: 'Mon Jan  4 2027 ??', day_of_year: 4 }, 'Mon Jan  4 2027 ?? (day 4 of the year)'],
    [{ date: 'Mon Jan  4 2027 999', day_of_year: null }, 'Mon Jan  4 2027 999'],
  ];
  for (const [run, text] of cases) assert.equal(dateText(run), text, JSON.stringify(run));
});

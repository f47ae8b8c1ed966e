// A whole run of KOLVEX.EXE on the page, typed into its DOS screen as a
// visitor types: the record read back is the one the keys and the machine
// make.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { nativeReport, openPage, outsideRequests, sourceDir, startSession, typeKeys, waitForTitlePrompt } from './page_session.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

const status = (page) => page.$eval('#run-status', (e) => e.textContent);

// The record's figures as kolvex-report reads them: line, value, text.
function figures(run) {
  return run.figures.map(({ line, value, shown }) => ({ line, value, shown }));
}

test('a run typed into the screen, a capital, a Backspace and a Tab in its title, gives the 3000-cycle record of today', async () => {
  const { page, seen } = await openPage(session);
  await waitForTitlePrompt(page);
  assert.equal(await page.$eval('#download', (a) => a.hasAttribute('href')), false, 'no download before the run');

  await page.click('#screen');
  const scrolled = await page.evaluate(() => window.scrollY);
  await typeKeys(page, 'Web rum');
  await page.keyboard.press('Backspace');
  await typeKeys(page, 'n,');
  // Tab moves the title's cursor four cells on, and the focus stays.
  await page.keyboard.press('Tab');
  await typeKeys(page, 'Chromium: 3000 & (more)');
  // Space and Tab went to DOS alone: the page did not scroll.
  assert.equal(await page.evaluate(() => window.scrollY), scrolled);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /press any key/.test(document.getElementById('run-status').textContent),
    { timeout: 120000, polling: 100 });
  assert.equal(await page.$eval('#download', (a) => a.hasAttribute('href')), false,
    'the record is offered only once it has been read back');
  await page.keyboard.press('x');
  await page.waitForSelector('#download:not([hidden])', { timeout: 30000 });
  assert.match(await page.$eval('#download', (a) => a.getAttribute('href')), /^blob:/);
  assert.match(await status(page), /record is read below/);

  const bytes = await session.download(page, '#download');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-run-'));
  try {
    fs.writeFileSync(path.join(dir, 'KOLVEX.RPT'), bytes);
    const read = nativeReport(dir, ['--json', 'KOLVEX.RPT']);
    assert.equal(read.status, 0, read.err);
    const runs = JSON.parse(read.out).runs;
    assert.equal(runs.length, 1);
    const [run] = runs;
    assert.equal(run.title, 'Web run,    Chromium: 3000 & (more)');
    assert.equal(run.complete, true);

    const references = JSON.parse(nativeReport(path.join(sourceDir, 'tools', 'report', 'references'),
      ['--json', 'DOSBOX.RPT']).out).runs;
    const at3000 = references.find((r) => r.title === 'DOSBox 0.74-3, cycles fixed 3000');
    assert.equal(run.timing, 'ticks');
    assert.deepEqual(figures(run), figures(at3000));

    // Today as Kolvex writes it, by the browser's own calendar.
    const today = await page.evaluate(() => {
      const d = new Date();
      const names = 'JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSat';
      const start = new Date(d.getFullYear(), 0, 1);
      const dayOfYear = Math.round((new Date(d.getFullYear(), d.getMonth(), d.getDate()) - start) / 86400000) + 1;
      return `${names.substr(36 + 3 * d.getDay(), 3)} ${names.substr(3 * d.getMonth(), 3)} ` +
        `${String(d.getDate()).padStart(2)} ${d.getFullYear()} ${String(dayOfYear).padStart(3)}`;
    });
    assert.equal(run.date, today);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  // And the page shows it in its table of records.
  const heads = await page.$$eval('#records thead th:not(.ratio)', (ths) => ths.map((th) => th.textContent));
  assert.deepEqual(heads, ['#1: Web run,    Chromium: 3000 & (more)']);

  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

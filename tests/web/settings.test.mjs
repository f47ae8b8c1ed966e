// Runs at the other speeds and with precise timing, started anew from the
// page's settings: a bypassed run writes nothing, a run left for another
// keeps the record it wrote, and the records of a page's runs collect in its
// KOLVEX.RPT, as on a PC.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { nativeReport, openPage, outsideRequests, sleep, sourceDir, startSession, typeKeys, waitForTitlePrompt } from './page_session.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

const statusSays = (page, pattern) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('run-status').textContent),
  { timeout: 120000, polling: 100 }, pattern.source);

async function startNewRun(page, cycles, precise) {
  await page.click(`input[name="cycles"][value="${cycles}"]`);
  if (await page.$eval('#precise', (e) => e.checked) !== precise) await page.click('#precise');
  await page.click('#restart');
  await waitForTitlePrompt(page);
  await page.click('#screen');
}

async function typedRun(page, title) {
  await typeKeys(page, title);
  await page.keyboard.press('Enter');
  await statusSays(page, /press any key/);
  await page.keyboard.press('x');
  await statusSays(page, /record is read below/);
}

function readRuns(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-settings-'));
  try {
    fs.writeFileSync(path.join(dir, 'KOLVEX.RPT'), bytes);
    const read = nativeReport(dir, ['--json', 'KOLVEX.RPT']);
    assert.equal(read.status, 0, read.err);
    return JSON.parse(read.out).runs;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const reference = (cycles) => JSON.parse(nativeReport(path.join(sourceDir, 'tools', 'report', 'references'),
  ['--json', 'DOSBOX.RPT']).out).runs.find((r) => r.title === `DOSBox 0.74-3, cycles fixed ${cycles}`);
const figures = (run) => run.figures.map(({ line, value, shown }) => ({ line, value, shown }));

test('a bypassed run, a precise one at 10000 cycles, one at 30000 left for a new run: two records in one KOLVEX.RPT', async () => {
  const { page, seen } = await openPage(session);
  // The run the page starts on its own is stopped for the new one.
  await waitForTitlePrompt(page);
  await startNewRun(page, 30000, false);
  await page.keyboard.press('Escape');
  // Nothing reads the keyboard until the closing prompt, which takes this
  // key typed ahead.
  await sleep(200);
  await page.keyboard.press('x');
  await statusSays(page, /wrote no record/);
  assert.equal(await page.$eval('#download', (a) => a.hidden && !a.hasAttribute('href')), true);
  assert.equal(await page.$$eval('#records thead th:not(.ratio)', (ths) => ths.length), 0);

  await startNewRun(page, 10000, true);
  await typedRun(page, 'Second, precise');
  const [second] = readRuns(await session.download(page, '#download'));
  assert.equal(second.title, 'Second, precise');
  assert.equal(second.timing, 'precise');
  // The instruction rate is timed over ticks in both modes.
  assert.equal(second.figures.at(-1).shown, reference(10000).figures.at(-1).shown);

  // The third is left at its closing prompt for a new run: its record,
  // written, is kept all the same, and the new run's drive holds it.
  await startNewRun(page, 30000, false);
  await typeKeys(page, 'Third');
  await page.keyboard.press('Enter');
  await statusSays(page, /press any key/);
  await startNewRun(page, 30000, false);
  const runs = readRuns(await session.download(page, '#download'));
  assert.deepEqual(runs.map((r) => [r.title, r.timing]), [['Second, precise', 'precise'], ['Third', 'ticks']]);
  assert.deepEqual(figures(runs[1]), figures(reference(30000)));
  const heads = await page.$$eval('#records thead th:not(.ratio)', (ths) => ths.map((th) => th.textContent));
  assert.deepEqual(heads, ['#1: Second, precise', '#2: Third']);
  await page.click('#screen');  // the focus went to the download link
  await page.keyboard.press('Escape');
  await sleep(200);
  await page.keyboard.press('x');
  await statusSays(page, /wrote no record/);
  assert.deepEqual(readRuns(await session.download(page, '#download')).map((r) => r.title), ['Second, precise', 'Third']);

  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

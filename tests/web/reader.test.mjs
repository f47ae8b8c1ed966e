// The reader on the page: files opened or dropped there read as
// kolvex-report reads them, byte for byte, and shown in the page's table.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { nativeReport, openPage, outsideRequests, sourceDir, startSession } from './page_session.mjs';

const fixtures = path.join(sourceDir, 'tests', 'report', 'fixtures');
let session;
let work;
// Two files of the same name from two folders, as a visitor's two machines
// give them: the page names the second "KOLVEX.RPT (2)". The second is cut
// in its second record's row 15.
let picked;
let named;

before(async () => {
  session = await startSession();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-reader-'));
  const whole = fs.readFileSync(path.join(fixtures, 'dosbox_two_runs.Rpt'));
  const cut = fs.readFileSync(path.join(fixtures, 'two.Rpt')).subarray(0, 3500);
  picked = [path.join(work, 'a', 'KOLVEX.RPT'), path.join(work, 'b', 'KOLVEX.RPT')];
  for (const [file, bytes] of [[picked[0], whole], [picked[1], cut]]) {
    fs.mkdirSync(path.dirname(file));
    fs.writeFileSync(file, bytes);
  }
  named = path.join(work, 'named');
  fs.mkdirSync(named);
  fs.writeFileSync(path.join(named, 'KOLVEX.RPT'), whole);
  fs.writeFileSync(path.join(named, 'KOLVEX.RPT (2)'), cut);
});
after(async () => {
  await session?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The page after the two files went in through its file picker.
async function pageWithFiles() {
  const opened = await openPage(session);
  const input = await opened.page.$('#open');
  await input.uploadFile(...picked);
  await opened.page.waitForFunction(() => document.querySelectorAll('#records thead th').length === 4);
  return opened;
}

test('the files opened fill the table, one column a run, the damaged one marked, its damage as the reader words it', async () => {
  const { page, seen } = await pageWithFiles();
  const native = JSON.parse(nativeReport(named, ['--json', 'KOLVEX.RPT', 'KOLVEX.RPT (2)']).out);
  const heads = await page.$$eval('#records thead th', (ths) => ths.map((th) => th.textContent));
  assert.deepEqual(heads, native.runs.map((r) => `#${r.run}${r.complete ? '' : ' (damaged)'}: ${r.title}`));
  assert.match(heads[3], /\(damaged\)/);

  // Rows by their header cell; every figure as the reader shows it.
  const rows = await page.$$eval('#records tbody tr', (trs) =>
    trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  const byLabel = new Map(rows.map((r) => [r[0], r.slice(1)]));
  assert.deepEqual(byLabel.get('Record'), ['', 'KOLVEX.RPT #1', 'KOLVEX.RPT #2', 'KOLVEX.RPT (2) #1', 'KOLVEX.RPT (2) #2']);
  for (const figure of native.runs[0].figures) {
    const shown = native.runs.map((r) => r.figures.find((g) => g.line === figure.line).text ?? '-');
    assert.deepEqual(byLabel.get(figure.label), [figure.unit, ...shown], figure.label);
  }

  const read = nativeReport(named, ['KOLVEX.RPT', 'KOLVEX.RPT (2)']);
  assert.equal(read.status, 1);
  const damage = await page.$$eval('#damage li', (lis) => lis.map((li) => li.textContent));
  assert.deepEqual(damage, read.err.trim().split('\n').map((l) => l.replace(/^kolvex-report: /, '')));
  assert.match(damage[0], /^KOLVEX\.RPT \(2\): record 2, row 15/);
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

test('the JSON, the chart and the table are kolvex-report\'s, with and without the references', async () => {
  const { page, seen } = await pageWithFiles();
  const files = ['KOLVEX.RPT', 'KOLVEX.RPT (2)'];
  for (const references of [false, true]) {
    if (references) {
      await page.click('#references');
      // Three runs and the twelve references: DOSBox by ticks and precise,
      // QEMU at its three rates.
      await page.waitForFunction(() => document.querySelectorAll('#records thead th').length === 16);
    }
    const options = references ? ['--references'] : [];
    const json = nativeReport(named, ['--json', ...options, ...files]);
    const svgFile = path.join(named, 'chart.svg');
    nativeReport(named, ['--json', '--svg', svgFile, ...options, ...files]);
    const table = nativeReport(named, ['--wide', ...options, ...files]);
    const what = references ? 'with the references' : 'without them';
    assert.equal((await session.download(page, '#json-download')).toString(), json.out, `JSON ${what}`);
    assert.equal((await session.download(page, '#chart-download')).toString(), fs.readFileSync(svgFile, 'utf8'), `SVG ${what}`);
    assert.equal(await page.$eval('#table-text', (e) => e.textContent), table.out, `table ${what}`);
  }
  // The logarithmic chart too.
  await page.click('#log');
  nativeReport(named, ['--svg', path.join(named, 'log.svg'), '--log', '--references', ...files]);
  assert.equal((await session.download(page, '#chart-download')).toString(),
    fs.readFileSync(path.join(named, 'log.svg'), 'utf8'));
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

test('a file dropped on the page is read beside those opened, under a name of its own', async () => {
  const { page, seen } = await pageWithFiles();
  const bytes = [...fs.readFileSync(path.join(fixtures, 'one.Rpt'))];
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'KOLVEX.RPT'));
    document.querySelector('footer').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => document.querySelectorAll('#records thead th').length === 5);
  const record = await page.$$eval('#records tbody tr', (trs) =>
    [...trs.find((tr) => tr.firstChild.textContent === 'Record').children].map((c) => c.textContent));
  assert.equal(record.at(-1), 'KOLVEX.RPT (3) #1');
  // The page is still the page: a drop opens nothing in its place.
  assert.equal(new URL(page.url()).pathname, '/');
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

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

// The page's rows of figures are kolvex-report's table's: each run's figure
// as the reader shows it and, after each run but the first, its ratio to
// the first, cell for cell (the wide table's columns stand two blanks apart).
async function figureRowsAreTheTables(page, dir, options) {
  // The head: two empty cells, the first run, then each run with its ratio.
  const head = await page.$$eval('#records thead tr > *', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(head.slice(3).filter((h, k) => k % 2 === 1), Array((head.length - 3) / 2).fill('vs #1'));
  const rows = await page.$$eval('#records tbody tr.figure', (trs) =>
    trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  const table = nativeReport(dir, ['--wide', ...options, 'KOLVEX.RPT', 'KOLVEX.RPT (2)']).out.split('\n');
  assert.equal(rows.length, 14);
  for (const row of rows) {
    const line = table.find((l) => l.startsWith(`${row[0]}  `));
    assert.ok(line, row[0]);
    assert.deepEqual(row, line.trimEnd().split(/ {2,}/), row[0]);
  }
}

// The page after the two files went in through its file picker.
async function pageWithFiles() {
  const opened = await openPage(session);
  const input = await opened.page.$('#open');
  await input.uploadFile(...picked);
  await opened.page.waitForFunction(() => document.querySelectorAll('#records thead th:not(.ratio)').length === 4);
  return opened;
}

test('the files opened fill the table, one column a run, the damaged one marked, its damage as the reader words it', async () => {
  const { page, seen } = await pageWithFiles();
  const native = JSON.parse(nativeReport(named, ['--json', 'KOLVEX.RPT', 'KOLVEX.RPT (2)']).out);
  const heads = await page.$$eval('#records thead th:not(.ratio)', (ths) => ths.map((th) => th.textContent));
  assert.deepEqual(heads, native.runs.map((r) => `#${r.run}${r.complete ? '' : ' (damaged)'}: ${r.title}`));
  assert.match(heads[3], /\(damaged\)/);

  // Rows by their header cell: each run's column, and after each but the
  // first its ratio column, empty beside the fields.
  const rows = await page.$$eval('#records tbody tr', (trs) =>
    trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  const byLabel = new Map(rows.map((r) => [r[0], r.slice(1)]));
  assert.deepEqual(byLabel.get('Record'), ['', 'KOLVEX.RPT #1', 'KOLVEX.RPT #2', '', 'KOLVEX.RPT (2) #1', '',
    'KOLVEX.RPT (2) #2', '']);
  assert.equal(byLabel.get('Date')[1], 'Tue Dec 22 2026 (day 356 of the year)');
  await figureRowsAreTheTables(page, named, []);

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
    const options = references ? ['--references'] : [];
    const json = nativeReport(named, ['--json', ...options, ...files]);
    if (references) {
      await page.click('#references');
      // A column for each run of the files and each reference the reader
      // carries, as kolvex-report lists them.
      const columns = JSON.parse(json.out).runs.length;
      await page.waitForFunction((n) => document.querySelectorAll('#records thead th:not(.ratio)').length === n, {}, columns);
    }
    const svgFile = path.join(named, 'chart.svg');
    nativeReport(named, ['--json', '--svg', svgFile, ...options, ...files]);
    const table = nativeReport(named, ['--wide', ...options, ...files]);
    const what = references ? 'with the references' : 'without them';
    await figureRowsAreTheTables(page, named, options);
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
  await page.waitForFunction(() => document.querySelectorAll('#records thead th:not(.ratio)').length === 5);
  const record = await page.$$eval('#records tbody tr', (trs) =>
    [...trs.find((tr) => tr.firstChild.textContent === 'Record').children].map((c) => c.textContent));
  assert.equal(record.at(-2), 'KOLVEX.RPT (3) #1');  // the last cell is its ratio's
  // The page is still the page: a drop opens nothing in its place.
  assert.equal(new URL(page.url()).pathname, '/');
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

// Files given to the page as a drop gives them: [name, bytes].
async function drop(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) transfer.items.add(new File([new Uint8Array(data)], name));
    document.querySelector('footer').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(([name, bytes]) => [name, [...bytes]]));
}

const runHeads = (page) => page.$$eval('#records thead th:not(.ratio)', (ths) => ths.map((th) => th.textContent));
const damageLines = (page) => page.$$eval('#damage li', (lis) => lis.map((li) => li.textContent));
const fileNames = (page) => page.$$eval('#files li span', (spans) => spans.map((s) => s.textContent));

test('markup in a title and in a file name is shown as text: no element is made of it', async () => {
  const { page, seen } = await openPage(session);
  const one = fs.readFileSync(path.join(fixtures, 'one.Rpt'));
  const title = '<img src=x onerror="window.kolvexInjected=1"><b>bold</b><script>window.kolvexInjected=2</script> & "x"';
  // one.Rpt's record under that title: "? ", the title, the cell after it.
  const cr = one.indexOf(13);
  const name = '<i>KOLVEX</i>.RPT';
  await drop(page, [[name, Buffer.concat([Buffer.from(`? ${title}`, 'latin1'), one.subarray(cr - 1)])]]);
  await page.waitForFunction(() => document.querySelectorAll('#records thead th').length === 1);
  assert.deepEqual(await runHeads(page), [`#1: ${title}`]);
  const record = await page.$$eval('#records tbody tr', (trs) =>
    [...trs.find((tr) => tr.firstChild.textContent === 'Record').children].map((c) => c.textContent));
  assert.equal(record.at(-1), `${name} #1`);
  assert.deepEqual(await fileNames(page), [name]);
  assert.equal(await page.$$eval('#read :is(img:not(#chart), b, i, script)', (es) => es.length), 0);
  assert.equal(await page.evaluate(() => window.kolvexInjected), undefined);
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

test('the files opened can be removed, one or all, without a reload', async () => {
  const { page, seen } = await pageWithFiles();
  await page.evaluate(() => { window.kolvexSamePage = true; });
  assert.deepEqual(await fileNames(page), ['KOLVEX.RPT', 'KOLVEX.RPT (2)']);
  assert.equal((await damageLines(page)).length, 1);

  // The damaged one goes, and its damage with it.
  await page.click('#files button[aria-label="Remove KOLVEX.RPT (2)"]');
  await page.waitForFunction(() => document.querySelectorAll('#records thead th:not(.ratio)').length === 2);
  assert.deepEqual(await runHeads(page), ['#1: DOSBox 0.74-3, cycles fixed 10000', '#2: DOSBox 0.74-3, cycles fixed 3000']);
  assert.deepEqual(await fileNames(page), ['KOLVEX.RPT']);
  assert.deepEqual(await damageLines(page), []);

  // One more, then all at once: the page is as it was before any file.
  await drop(page, [['one.Rpt', fs.readFileSync(path.join(fixtures, 'one.Rpt'))]]);
  await page.waitForFunction(() => document.querySelectorAll('#records thead th:not(.ratio)').length === 3);
  await page.click('#remove-all');
  await page.waitForFunction(() => document.querySelector('#records caption')?.textContent === 'No runs read yet');
  assert.deepEqual(await fileNames(page), []);
  assert.equal(await page.$eval('#opened', (e) => e.hidden), true);
  assert.equal(await page.$eval('#chart-figure', (e) => e.hidden), true);
  assert.equal(await page.$eval('#table-details', (e) => e.hidden), true);
  assert.equal(await page.evaluate(() => window.kolvexSamePage), true);
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

test('a file that cannot be read and one that is no report each give one damage line, and the rest is read', async () => {
  const { page, seen } = await openPage(session);
  // A read that fails, as one of a file changed or gone since it was picked.
  await page.evaluate(() => {
    const read = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function arrayBuffer() {
      return this.name === 'GONE.RPT' ? Promise.reject(new DOMException('the file is gone', 'NotReadableError'))
        : read.call(this);
    };
  });
  const bad = Buffer.from('not a report\r\n');
  await drop(page, [['GONE.RPT', Buffer.alloc(10)], ['BAD.RPT', bad], ['KOLVEX.RPT', fs.readFileSync(path.join(fixtures, 'one.Rpt'))]]);
  await page.waitForFunction(() => document.querySelectorAll('#records thead th').length === 1);
  fs.writeFileSync(path.join(work, 'BAD.RPT'), bad);
  const native = nativeReport(work, ['BAD.RPT']);
  assert.equal(native.status, 1);
  assert.deepEqual(await damageLines(page), ['GONE.RPT: the file could not be read (the file is gone)',
    native.err.trim().replace(/^kolvex-report: /, '')]);
  assert.deepEqual(await fileNames(page), ['BAD.RPT', 'KOLVEX.RPT']);
  // Removing the files takes the line of the one not read too.
  await page.click('#remove-all');
  await page.waitForFunction(() => document.querySelectorAll('#damage li').length === 0);
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);
});

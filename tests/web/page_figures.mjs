// Prints what the page weighs and how soon its DOS screen shows Kolvex's
// title prompt, in headless Chromium on this machine; with --shots DIR it
// also types a run and keeps screenshots of it in DIR: web_mid.png (the
// panel filling), web_run.png (the run finished, its record written) and
// web_end.png (the whole page after the closing key).
//
//   node tests/web/page_figures.mjs [--loads N] [--shots DIR] [--rows]
//
// --rows prints the figures as rows "FIGURE<TAB>VALUE" on standard output
// (for docs/figures.md, scripts/figures/web_page.sh) and the rest on
// standard error.
//
// The weight is that of every file in build/web (KOLVEX_WEB_DIR) as the
// server sends it to a browser that takes gzip, and of the files the page
// fetched on its way to the prompt; the time is from the start of the
// navigation to the first frame that shows the prompt, over N fresh loads.
import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';

import { openPage, sleep, startSession, typeKeys, waitForTitlePrompt, webDir } from './page_session.mjs';

const args = process.argv.slice(2);
let loads = 5;
let shots = null;
let rows = false;
while (args.length) {
  const a = args.shift();
  if (a === '--loads') loads = Number(args.shift());
  else if (a === '--shots') shots = path.resolve(args.shift());
  else if (a === '--rows') rows = true;
  else {
    console.error('usage: node tests/web/page_figures.mjs [--loads N] [--shots DIR] [--rows]');
    process.exit(2);
  }
}
const say = rows ? console.error : console.log;

function filesUnder(dir, rel = '') {
  return fs.readdirSync(path.join(dir, rel), { withFileTypes: true }).flatMap((e) => {
    const r = rel ? `${rel}/${e.name}` : e.name;
    return e.isDirectory() ? filesUnder(dir, r) : [r];
  });
}

// The bytes the server sends for a file to a browser that takes gzip.
function sentBytes(origin, file) {
  return new Promise((resolve, reject) => {
    http.get(`${origin}${file}`, { headers: { 'accept-encoding': 'gzip, deflate, br' } }, (res) => {
      let n = 0;
      res.on('data', (d) => { n += d.length; });
      res.on('end', () => (res.statusCode === 200 ? resolve(n) : reject(new Error(`${file}: ${res.statusCode}`))));
    }).on('error', reject);
  });
}

const kB = (n) => `${(n / 1024).toFixed(1)} KiB`;
const MB = (n) => `${(n / 1e6).toFixed(3)} MB`;
const sum = (list, key) => list.reduce((t, w) => t + w[key], 0);

const session = await startSession();
try {
  const weight = new Map();
  for (const f of filesUnder(webDir)) {
    weight.set(`/${f}`, { raw: fs.statSync(path.join(webDir, f)).size, sent: await sentBytes(session.origin, `/${f}`) });
  }
  const times = [];
  let fetched = null;
  for (let i = 0; i < loads; i++) {
    const context = await session.browser.createBrowserContext();
    const page = await context.newPage();
    const urls = [];
    page.on('request', (r) => urls.push(r.url()));
    await page.goto(`${session.origin}/`);
    await waitForTitlePrompt(page);
    times.push(await page.evaluate(() => performance.now()));
    fetched = urls.filter((u) => u.startsWith(session.origin)).map((u) => new URL(u).pathname.replace(/^\/$/, '/index.html'));
    await context.close();
  }

  say(`Served files (${webDir}), as the server sends them to a browser that takes gzip:`);
  for (const [f, w] of [...weight].sort((a, b) => b[1].sent - a[1].sent)) {
    say(`  ${f.padEnd(28)} ${String(w.raw).padStart(9)} bytes  ${String(w.sent).padStart(8)} sent`);
  }
  const all = [...weight.values()];
  say(`  all ${weight.size} files: ${kB(sum(all, 'raw'))}, ${kB(sum(all, 'sent'))} gzipped ` +
    `(${(sum(all, 'sent') / 1e6).toFixed(3)} MB)`);
  const loaded = [...new Set(fetched)].map((f) => weight.get(f)).filter(Boolean);
  say(`  fetched by the page up to the title prompt: ${loaded.length} files, ${kB(sum(loaded, 'raw'))}, ` +
    `${kB(sum(loaded, 'sent'))} gzipped (${(sum(loaded, 'sent') / 1e6).toFixed(3)} MB)`);
  const sorted = [...times].sort((a, b) => a - b);
  const median = Math.round(sorted[Math.floor(sorted.length / 2)]);
  say(`Title prompt after navigation, ${loads} loads: ${times.map((t) => `${Math.round(t)} ms`).join(', ')}; ` +
    `median ${median} ms`);
  if (rows) {
    const part = (test) => sum([...weight].filter(([f]) => test(f)).map(([, w]) => w), 'sent');
    const emulator = part((f) => f.startsWith('/emulators/'));
    const reader = part((f) => f.startsWith('/kolvex-reader.'));
    console.log(`The browser\t${await session.browser.version()}`);
    console.log(`The files served, gzipped as sent (${weight.size} files, ${MB(sum(all, 'raw'))} as they are)\t` +
      `${MB(sum(all, 'sent'))}, of which the emulator ${MB(emulator)} and the reader ${MB(reader)}`);
    console.log(`Fetched by the page up to the title prompt\t${loaded.length} files, ${MB(sum(loaded, 'sent'))}`);
    console.log(`Navigation to the title prompt on the DOS screen, ${loads} loads\t` +
      `${Math.round(sorted[0])} to ${Math.round(sorted[sorted.length - 1])} ms, median ${median} ms`);
  }

  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    const { page } = await openPage(session);
    await page.setViewport({ width: 760, height: 1000 });
    await waitForTitlePrompt(page);
    await page.click('#screen');
    await typeKeys(page, 'Web run, Chromium: 3000 & (more)');
    await page.keyboard.press('Enter');
    await sleep(5000);
    const run = await page.$('#run');
    await run.screenshot({ path: path.join(shots, 'web_mid.png') });
    await page.waitForFunction(() => /press any key/.test(document.getElementById('run-status').textContent),
      { timeout: 120000, polling: 100 });
    await sleep(500);
    await run.screenshot({ path: path.join(shots, 'web_run.png') });
    await page.keyboard.press('x');
    await page.waitForSelector('#download:not([hidden])', { timeout: 30000 });
    await sleep(500);
    await page.screenshot({ path: path.join(shots, 'web_end.png'), fullPage: true });
    say(`Screenshots in ${shots}: web_mid.png, web_run.png, web_end.png`);
  }
} finally {
  await session.close();
}

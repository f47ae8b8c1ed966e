// Prints what the page weighs and how soon its DOS screen shows Kolvex's
// title prompt, in headless Chromium on this machine; with --shots DIR it
// also types a run and keeps screenshots of it in DIR: web_mid.png (the
// panel filling), web_run.png (the run finished, its record written) and
// web_end.png (the whole page after the closing key).
//
//   node tests/web/page_figures.mjs [--loads N] [--shots DIR] [--markdown]
//
// With --markdown it prints the figures as a section of docs/figures.md
// (scripts/figures/web.sh): its title, a line on what was measured where,
// and a table of figure, value and the command that measures it again.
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
let markdown = false;
while (args.length) {
  const a = args.shift();
  if (a === '--loads') loads = Number(args.shift());
  else if (a === '--shots') shots = path.resolve(args.shift());
  else if (a === '--markdown') markdown = true;
  else {
    console.error('usage: node tests/web/page_figures.mjs [--loads N] [--shots DIR] [--markdown]');
    process.exit(2);
  }
}
if (!(Number.isInteger(loads) && loads > 0)) {
  console.error('page_figures.mjs: --loads takes a whole number above 0');
  process.exit(2);
}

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
const median = (sorted) => Math.round(sorted[Math.floor(sorted.length / 2)]);

// The figures as a person reads them: every file, then the sums and times.
function printPlain({ weight, loaded, times }) {
  console.log(`Served files (${webDir}), as the server sends them to a browser that takes gzip:`);
  for (const [f, w] of [...weight].sort((a, b) => b[1].sent - a[1].sent)) {
    console.log(`  ${f.padEnd(28)} ${String(w.raw).padStart(9)} bytes  ${String(w.sent).padStart(8)} sent`);
  }
  const all = [...weight.values()];
  console.log(`  all ${weight.size} files: ${kB(sum(all, 'raw'))}, ${kB(sum(all, 'sent'))} gzipped (${MB(sum(all, 'sent'))})`);
  console.log(`  fetched by the page up to the title prompt: ${loaded.length} files, ${kB(sum(loaded, 'raw'))}, ` +
    `${kB(sum(loaded, 'sent'))} gzipped (${MB(sum(loaded, 'sent'))})`);
  console.log(`Title prompt after navigation, ${times.length} loads: ${times.map((t) => `${Math.round(t)} ms`).join(', ')}; ` +
    `median ${median([...times].sort((a, b) => a - b))} ms`);
}

// The figures as the section of docs/figures.md.
function printMarkdown({ weight, loaded, times, browser }) {
  const all = [...weight.values()];
  const under = (prefix) => sum([...weight].filter(([f]) => f.startsWith(prefix)).map(([, w]) => w), 'sent');
  const sorted = [...times].sort((a, b) => a - b);
  const command = '`scripts/figures/web.sh`';
  console.log(`## The web page

The page in \`build/web\` as \`web/serve.js\` serves it, loaded in headless ${browser} on this machine.

| figure | value | command |
|---|---|---|
| The files served, as they are | ${weight.size} files, ${MB(sum(all, 'raw'))} | ${command} |
| The files served, gzipped as sent | ${MB(sum(all, 'sent'))}, of which the emulator ${MB(under('/emulators/'))} and the reader ${MB(under('/kolvex-reader.'))} | ${command} |
| Fetched by the page up to the title prompt, gzipped as sent | ${loaded.length} files, ${MB(sum(loaded, 'sent'))} | ${command} |
| Navigation to the title prompt on the DOS screen, ${times.length} loads | ${Math.round(sorted[0])} to ${Math.round(sorted.at(-1))} ms, median ${median(sorted)} ms | ${command} |`);
}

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

  const loaded = [...new Set(fetched)].map((f) => weight.get(f)).filter(Boolean);
  const figures = { weight, loaded, times, browser: await session.browser.version() };
  if (markdown) printMarkdown(figures);
  else printPlain(figures);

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
    console.log(`Screenshots in ${shots}: web_mid.png, web_run.png, web_end.png`);
  }
} finally {
  await session.close();
}

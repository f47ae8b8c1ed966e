// What the browser tests share: the page served from build/web as
// scripts/web.sh serves it, Debian's Chromium driven by puppeteer-core, and
// a record of every request and complaint the page makes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
export const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');
export const webDir = process.env.KOLVEX_WEB_DIR || path.join(sourceDir, 'build', 'web');
export const reportTool = path.resolve(process.env.KOLVEX_REPORT || path.join(sourceDir, 'build', 'host', 'kolvex-report'));
const puppeteer = require('puppeteer-core');
const { createServer } = require(path.join(sourceDir, 'web', 'serve.js'));

// The browser: CHROMIUM when set, else Debian's chromium on PATH. A user's
// own browser lives elsewhere; none is ever downloaded.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (_) { /* next */ }
  }
  throw new Error('no chromium on PATH: install Debian\'s chromium (scripts/setup.sh) or set CHROMIUM');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The server and a fresh headless browser, each test file its own. When
// the browser cannot be started or driven, what was started is closed and
// the folders removed before the error goes on, so that the test fails at
// once instead of waiting on a server that keeps the process alive.
export async function startSession() {
  const server = createServer(webDir);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-downloads-'));
  let browser;
  const close = async () => {
    try {
      await browser?.close();
    } finally {
      server.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  };
  let cdp;
  try {
    // Without the networking flags Chromium reaches out on its own, and this
    // machine's closed network refuses it; the sandbox needs a user that is
    // not root.
    browser = await puppeteer.launch({
      executablePath: chromiumPath(),
      headless: true,
      pipe: true,
      args: [
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      ],
    });
    cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  } catch (e) {
    await close().catch(() => {});
    throw e;
  }
  return {
    origin,
    browser,
    downloads,
    close,
    // Clicks a download link and gives the file's bytes once it is there.
    async download(page, selector) {
      const name = await page.$eval(selector, (a) => a.getAttribute('download'));
      const file = path.join(downloads, name);
      fs.rmSync(file, { force: true });
      const done = new Promise((resolve) => {
        cdp.on('Browser.downloadProgress', (e) => { if (e.state !== 'inProgress') resolve(e.state); });
      });
      await page.click(selector);
      assert(await done === 'completed', `download of ${selector} did not complete`);
      return fs.readFileSync(file);
    },
  };
}

function assert(ok, message) {
  if (!ok) throw new Error(message);
}

// Opens the page and records what it asks for and what goes wrong in it:
// requests (by URL), console errors and warnings, uncaught errors, and the
// policy's refusals as the page itself sees them.
export async function openPage(session) {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 900, height: 1000 });
  const seen = { requests: [], complaints: [] };
  page.on('request', (r) => seen.requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') seen.complaints.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => seen.complaints.push(`page error: ${e.message}`));
  await page.exposeFunction('kolvexTestRefused', (what) => seen.complaints.push(`policy refused: ${what}`));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) =>
      window.kolvexTestRefused(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const response = await page.goto(`${session.origin}/`);
  return { page, seen, response, navigatedAt: Date.now() };
}

// Every request went to the page's own server or stayed in the browser.
export function outsideRequests(session, seen) {
  return seen.requests.filter((u) => !u.startsWith(`${session.origin}/`) && !/^(blob|data):/.test(u));
}

// The DOS screen shows the title prompt: Kolvex highlights the banner's
// ESC line in light cyan on blue (attribute 1Bh) right after printing the
// banner and its "? ", and nothing before it is blue.
// The pixels are read from a copy of the screen, so that the page's own
// canvas is not read back (Chromium warns when it is, again and again).
export async function waitForTitlePrompt(page, timeoutMs = 30000) {
  await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const copy = new OffscreenCanvas(canvas.width, canvas.height);
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let blue = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0xaa) blue++;
    return blue > 1000;
  }, { timeout: timeoutMs, polling: 25 });
}

// Types on the focused DOS screen at a fast typist's pace, 80 ms a key. At
// 3000 cycles Kolvex takes some 30 ms over each key of the title, so keys
// typed much faster fill the BIOS's buffer of 15 and the rest are lost, as
// on a slow PC (seen at 25 ms a key: the 16th key on went missing).
export async function typeKeys(page, text) {
  await page.keyboard.type(text, { delay: 80 });
}

// kolvex-report's answer for files in a folder, named as the page names
// them; its table as wide as the page's, 80 columns.
export function nativeReport(dir, args) {
  const options = { cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, COLUMNS: '80' } };
  try {
    return { out: execFileSync(reportTool, args, options), err: '', status: 0 };
  } catch (e) {
    if (typeof e.status !== 'number') throw e;
    return { out: e.stdout, err: e.stderr, status: e.status };
  }
}

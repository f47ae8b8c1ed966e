// The page under the policy docs/web.md gives, served as scripts/web.sh
// serves it: it works within it and reaches nothing beyond its server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { openPage, outsideRequests, sourceDir, startSession, waitForTitlePrompt, webDir } from './page_session.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

test('the page loads under the policy docs/web.md gives to the title prompt and the reader, asking nothing of another origin', async () => {
  const webDoc = fs.readFileSync(path.join(sourceDir, 'docs', 'web.md'), 'utf8');
  const policy = webDoc.match(/^ {4}Content-Security-Policy: (.+)$/m);
  assert.ok(policy, 'docs/web.md gives the policy on a line of its own');

  const { page, seen, response } = await openPage(session);
  assert.equal(response.headers()['content-security-policy'], policy[1]);
  await waitForTitlePrompt(page);
  await page.waitForFunction(() => document.querySelector('#records caption')?.textContent === 'No runs read yet');
  assert.match(await page.$eval('#run-status', (e) => e.textContent), /Kolvex runs at 3000 cycles/);
  // The emulator and the reader came from the page's own server.
  const own = seen.requests.map((u) => u.replace(session.origin, ''));
  for (const file of ['/emulators/emulators.js', '/emulators/wdosbox.js', '/emulators/wdosbox.wasm',
    '/kolvex-reader.js', '/kolvex-reader.wasm', '/KOLVEX.EXE', '/dosbox_machine.conf']) {
    assert.ok(own.includes(file), `${file} among ${own}`);
  }
  assert.deepEqual(outsideRequests(session, seen), []);
  assert.deepEqual(seen.complaints, []);

  // The licences are served beside what they cover.
  for (const [file, says] of [['/emulators/LICENSE', /GNU GENERAL PUBLIC LICENSE\s+Version 2/],
    ['/emulators/SOURCE.txt', /emulators 8\.4\.2[\s\S]*repository: \S*github\.com\/js-dos\/emulators/],
    ['/LICENSE.txt', /^MIT License/]]) {
    const r = await page.evaluate(async (url) => (await fetch(url)).text(), file);
    assert.match(r, says, file);
  }
});

test('opened from a file instead of a server, the page says how to serve it', async () => {
  const page = await session.browser.newPage();
  await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
  await page.waitForFunction(() => /scripts\/web\.sh/.test(document.getElementById('run-status').textContent),
    { timeout: 10000 });
});

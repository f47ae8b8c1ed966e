// The page's server, web/serve.js: what it serves, how, and what it refuses.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const servePath = path.join(here, '..', '..', 'web', 'serve.js');
const { createServer, ContentSecurityPolicy } = createRequire(import.meta.url)(servePath);

// A page folder with one file of each kind, beside a secret it must not give.
const top = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-serve-'));
const root = path.join(top, 'web');
const files = {
  'index.html': '<!DOCTYPE html><title>page</title>',
  'page.js': 'export const x = 1;\n'.repeat(50),
  'page.css': 'body { margin: 0 }\n',
  'KOLVEX.EXE': Buffer.from([0xeb, 0x3c, 0x90, 0x00]),
  'LICENSE.txt': 'MIT\n',
  'shot.png': Buffer.from([0x89, 0x50, 0x4e, 0x47]),
  'emulators/wdosbox.wasm': Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]),
  'emulators/LICENSE': 'GPL\n',
};
let server;
let port;

before(async () => {
  for (const [name, contents] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), contents);
  }
  fs.writeFileSync(path.join(top, 'secret'), 'not for the web\n');
  fs.symlinkSync(path.join(top, 'secret'), path.join(root, 'link'));
  // A sibling whose name begins with the folder's, as build/web2 beside
  // build/web.
  fs.mkdirSync(path.join(top, 'web2'));
  fs.writeFileSync(path.join(top, 'web2', 'secret'), 'not for the web either\n');
  fs.symlinkSync(path.join(top, 'web2', 'secret'), path.join(root, 'sibling'));
  fs.symlinkSync(path.join(top, 'web2'), path.join(root, 'siblings'));
  server = createServer(root);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
});
after(() => {
  server.close();
  fs.rmSync(top, { recursive: true, force: true });
});

// One request with its path sent exactly as given (no normalising).
function get(rawPath, { method = 'GET', headers = {}, to = port } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: to, path: rawPath, method, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('each file comes with its type and the page\'s policy', async () => {
  const cases = [
    ['/', 'text/html; charset=utf-8', 'index.html'],
    ['/index.html', 'text/html; charset=utf-8', 'index.html'],
    ['/page.js', 'text/javascript; charset=utf-8', 'page.js'],
    ['/page.css?v=2', 'text/css; charset=utf-8', 'page.css'],
    ['/emulators/wdosbox.wasm', 'application/wasm', 'emulators/wdosbox.wasm'],
    ['/KOLVEX.EXE', 'application/octet-stream', 'KOLVEX.EXE'],
    ['/LICENSE.txt', 'text/plain; charset=utf-8', 'LICENSE.txt'],
    ['/emulators/LICENSE', 'text/plain; charset=utf-8', 'emulators/LICENSE'],
    ['/shot.png', 'image/png', 'shot.png'],
  ];
  for (const [url, type, file] of cases) {
    const r = await get(url);
    assert.equal(r.status, 200, url);
    assert.equal(r.headers['content-type'], type, url);
    assert.equal(r.headers['content-security-policy'], ContentSecurityPolicy, url);
    assert.equal(r.headers['x-content-type-options'], 'nosniff', url);
    assert.deepEqual(r.body, Buffer.from(files[file]), url);
  }
});

test('nothing above the folder is served, however the path is spelt', async () => {
  const cases = [
    '/../secret', '/emulators/../../secret', '/%2e%2e/secret', '/%2E%2E/secret', '/.%2e/secret',
    '/emulators/%2e%2e/%2e%2e/secret', '/..%2fsecret', '/..%2Fsecret', '/emulators%2f..%2f..%2fsecret',
    '/..%5csecret', '/..\\secret', '/%252e%252e/secret', '/./index.html', '/%00', '/index.html%00.png',
    '//secret', '/emulators//LICENSE', '/%', '/%e0%a4%a', 'secret',
    // An encoded slash is refused even where the plain one would be served.
    '/emulators%2fLICENSE', '/emulators%2FLICENSE',
  ];
  for (const url of cases) {
    const r = await get(url);
    assert.equal(r.status, 400, url);
    assert.doesNotMatch(r.body.toString(), /not for the web/, url);
  }
  // A link inside the folder to a file outside it is not there, nor is one
  // into a sibling folder whose name begins with the folder's.
  for (const url of ['/link', '/sibling', '/siblings/secret']) {
    const link = await get(url);
    assert.equal(link.status, 404, url);
    assert.doesNotMatch(link.body.toString(), /not for the web/, url);
  }
  for (const url of ['/nothing.js', '/emulators', '/emulators/']) assert.equal((await get(url)).status, 404, url);
});

// Bytes sent as they are on a connection of their own, and what came back
// until the server closed it: the status and the headers.
function sendRaw(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(bytes));
    const parts = [];
    socket.on('data', (d) => parts.push(d));
    socket.on('error', reject);
    socket.on('close', () => {
      const [head] = Buffer.concat(parts).toString('latin1').split('\r\n\r\n');
      const [statusLine, ...lines] = head.split('\r\n');
      resolve({ statusLine, headers: Object.fromEntries(lines.map((l) => {
        const at = l.indexOf(':');
        return [l.slice(0, at).toLowerCase(), l.slice(at + 1).trim()];
      })) });
    });
  });
}

test('a request Node\'s parser refuses is answered with the page\'s headers all the same', async () => {
  const cases = [
    ['a request line that is none', 'GARBAGE\r\n\r\n', 'HTTP/1.1 400 Bad Request'],
    ['headers too large', `GET / HTTP/1.1\r\nHost: x\r\nCookie: ${'a'.repeat(http.maxHeaderSize)}\r\n\r\n`,
      'HTTP/1.1 431 Request Header Fields Too Large'],
  ];
  for (const [what, bytes, statusLine] of cases) {
    const r = await sendRaw(bytes);
    assert.equal(r.statusLine, statusLine, what);
    assert.equal(r.headers['content-security-policy'], ContentSecurityPolicy, what);
    assert.equal(r.headers['x-content-type-options'], 'nosniff', what);
  }
  // The server goes on serving.
  assert.equal((await get('/')).status, 200);
});

test('only GET and HEAD; HEAD without the body', async () => {
  for (const method of ['POST', 'PUT', 'DELETE']) {
    const r = await get('/index.html', { method });
    assert.equal(r.status, 405, method);
    assert.equal(r.headers.allow, 'GET, HEAD');
  }
  const head = await get('/page.js', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(Number(head.headers['content-length']), Buffer.byteLength(files['page.js']));
});

test('text, scripts and WebAssembly go gzipped to a client that takes it, pictures as they are', async () => {
  for (const file of ['page.js', 'index.html', 'emulators/wdosbox.wasm']) {
    const r = await get(`/${file}`, { headers: { 'accept-encoding': 'gzip, deflate, br' } });
    assert.equal(r.headers['content-encoding'], 'gzip', file);
    assert.deepEqual(zlib.gunzipSync(r.body), Buffer.from(files[file]), file);
    assert.equal(Number(r.headers['content-length']), r.body.length, file);
  }
  const plain = await get('/page.js');
  assert.equal(plain.headers['content-encoding'], undefined);
  const png = await get('/shot.png', { headers: { 'accept-encoding': 'gzip' } });
  assert.equal(png.headers['content-encoding'], undefined);
});

// The command: PORT or --port, 127.0.0.1 alone, and a refusal without a page.
// Gives what it printed up to its first line (or its end), the child, and
// the child's exit as a promise taken at the start, so that it is seen
// however early it comes.
function startCommand(args, env) {
  const child = spawn(process.execPath, [servePath, ...args], { env: { ...process.env, ...env } });
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  const output = new Promise((resolve) => {
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ out, err, child, exited });
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('close', (code) => resolve({ out, err, code, child, exited }));
  });
  return output;
}

// Ends a command a check left running, so that a failed check fails the
// file instead of leaving a server that keeps the test process waiting.
function endCommand(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

test('the command serves on 127.0.0.1 at PORT or --port until stopped', async () => {
  for (const [args, env] of [[[root], { PORT: '0' }], [['--port', '0', root], { PORT: '1' }]]) {
    const { out, child, exited } = await startCommand(args, env);
    try {
      const m = out.match(/^serving (.*) at http:\/\/127\.0\.0\.1:(\d+)\/$/m);
      assert.ok(m, out);
      assert.equal(m[1], root);
      assert.equal((await get('/', { to: Number(m[2]) })).status, 200);
      child.kill('SIGTERM');
      assert.deepEqual(await exited, { code: 0, signal: null });
    } finally {
      endCommand(child);
    }
  }
});

test('the command refuses a folder without a page and a port that is none', async () => {
  const cases = [
    [[top], {}, /no index\.html/],
    [['--port', 'x', root], {}, /usage/],
    [[root], { PORT: '70000' }, /usage/],
    [[], {}, /usage/],
  ];
  for (const [args, env, says] of cases) {
    const { code, err, child } = await startCommand(args, env);
    try {
      assert.equal(code, 2, args.join(' '));
      assert.match(err, says);
    } finally {
      endCommand(child);
    }
  }
});

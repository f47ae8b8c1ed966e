#!/usr/bin/env node
// Serves the page's folder on 127.0.0.1 alone, until stopped:
//
//   serve.js [--port N] DIR        (the port from PORT when not given, else 8000;
//                                   0 takes a free one)
//
// Only files under DIR are served: a path with ".." or "." segments, a
// backslash, a NUL, a "%" left after decoding or an encoded slash in it is
// refused, and a file that resolves (through a link) outside DIR is not
// found. Every answer carries the page's Content-Security-Policy and
// nosniff, the server's refusals and those of Node's HTTP parser (a request
// line that is none, headers too large) too; text, the scripts and
// WebAssembly go gzipped to a browser that takes it. Prints
// "serving DIR at http://127.0.0.1:PORT/" once it listens.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

// The page's policy: its own files only, and the two things the emulator
// needs: it evaluates its own loader and starts its worker from a blob:
// address.
const ContentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self' 'unsafe-eval'",
  "worker-src 'self' blob:",
  "img-src 'self' blob: data:",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');

const Types = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.mjs', 'text/javascript; charset=utf-8'],
  ['.json', 'application/json'],
  ['.wasm', 'application/wasm'],
  ['.svg', 'image/svg+xml'],
  ['.png', 'image/png'],
  ['.ico', 'image/x-icon'],
  ['.txt', 'text/plain; charset=utf-8'],
  ['.conf', 'text/plain; charset=utf-8'],  // the DOSBox machine
  ['', 'text/plain; charset=utf-8'],  // LICENSE
]);
const Compressible = new Set(['.html', '.css', '.js', '.mjs', '.json', '.wasm', '.svg', '.txt', '.conf', '']);

// The MIME type of a file by its name; DOS files (KOLVEX.EXE) and anything
// unknown as bytes to download.
function contentType(file) {
  return Types.get(path.extname(file).toLowerCase()) || 'application/octet-stream';
}

// The file under root that a request's path names, or null when the path
// may not be served. Checks the path as sent and once decoded, so that
// "%2e%2e" or "%2f" cannot stand for what the plain form may not.
function fileFor(root, urlPath) {
  if (!urlPath.startsWith('/')) return null;
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch (_) {
    return null;
  }
  if (/%2f|%5c/i.test(urlPath) || /[\\\0%]/.test(decoded)) return null;
  const segments = decoded.split('/').slice(1);
  if (segments.some((s) => s === '..' || s === '.')) return null;
  if (segments.slice(0, -1).some((s) => s === '')) return null;
  const relative = segments.join('/') || 'index.html';
  return path.join(root, relative.endsWith('/') ? `${relative}index.html` : relative);
}

// The real file behind `file` when it lies within root (root itself
// resolved), else null.
function withinRoot(realRoot, file) {
  let real;
  try {
    real = fs.realpathSync(file);
  } catch (_) {
    return null;
  }
  return real.startsWith(realRoot + path.sep) ? real : null;
}

// The headers of every answer, the page's files and the refusals alike.
const CommonHeaders = {
  'Content-Security-Policy': ContentSecurityPolicy,
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-cache',
};

// The answer to a request that never became one (Node's HTTP parser
// refused it), as Node words it but with the page's headers: 431 for
// headers too large, 408 for a request that came too slowly, else 400.
function clientErrorAnswer(code) {
  const status = code === 'HPE_HEADER_OVERFLOW' ? 431 : code === 'ERR_HTTP_REQUEST_TIMEOUT' ? 408 : 400;
  const body = `${http.STATUS_CODES[status]}\n`;
  const headers = { ...CommonHeaders, 'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body), Connection: 'close' };
  return `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n` +
    `${Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n${body}`;
}

function createServer(root) {
  const realRoot = fs.realpathSync(root);
  const gzipped = new Map();  // file -> { mtimeMs, bytes }

  function send(res, status, headers, body) {
    res.writeHead(status, { ...CommonHeaders, ...headers });
    res.end(body);
  }

  function refuse(res, status, text) {
    send(res, status, { 'Content-Type': 'text/plain; charset=utf-8' }, `${text}\n`);
  }

  const answering = new WeakSet();  // sockets with an answer under way
  const server = http.createServer((req, res) => {
    const socket = req.socket;
    answering.add(socket);
    const done = () => answering.delete(socket);
    res.on('finish', done).on('close', done);
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.setHeader('Allow', 'GET, HEAD');
      return refuse(res, 405, 'only GET and HEAD');
    }
    const urlPath = req.url.split('?')[0].split('#')[0];
    const file = fileFor(root, urlPath);
    if (file === null) return refuse(res, 400, 'no such path here');
    const real = withinRoot(realRoot, file);
    let stat = null;
    try {
      stat = real && fs.statSync(real);
    } catch (_) { /* gone since */ }
    if (!stat || !stat.isFile()) return refuse(res, 404, 'not found');

    const headers = { 'Content-Type': contentType(real), Vary: 'Accept-Encoding' };
    let body = fs.readFileSync(real);
    const ext = path.extname(real).toLowerCase();
    if (Compressible.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      let cached = gzipped.get(real);
      if (!cached || cached.mtimeMs !== stat.mtimeMs) {
        cached = { mtimeMs: stat.mtimeMs, bytes: zlib.gzipSync(body, { level: 9 }) };
        gzipped.set(real, cached);
      }
      body = cached.bytes;
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    send(res, 200, headers, req.method === 'HEAD' ? undefined : body);
  });
  // Without this Node answers such a request itself, without the headers.
  // A socket in the middle of an answer, or one that cannot be written to,
  // is closed without a word; one answered is closed once the client has
  // read it, or after a few seconds.
  server.on('clientError', (err, socket) => {
    if (!socket.writable || answering.has(socket) || err.code === 'ECONNRESET') {
      socket.destroy();
      return;
    }
    socket.setTimeout(5000, () => socket.destroy());
    socket.end(clientErrorAnswer(err.code));
  });
  return server;
}

function main(argv) {
  const usage = 'usage: serve.js [--port N] DIR';
  const args = argv.slice();
  let port = process.env.PORT === undefined || process.env.PORT === '' ? 8000 : Number(process.env.PORT);
  if (args[0] === '--port') {
    port = Number(args[1]);
    args.splice(0, 2);
  }
  if (args.length !== 1 || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(usage);
    return process.exit(2);
  }
  const root = path.resolve(args[0]);
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    console.error(`serve.js: no index.html in ${root}`);
    return process.exit(2);
  }
  const server = createServer(root);
  server.on('error', (e) => {
    console.error(`serve.js: cannot listen on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => {
    console.log(`serving ${root} at http://127.0.0.1:${server.address().port}/`);
  });
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
}

module.exports = { createServer, fileFor, contentType, ContentSecurityPolicy };
if (require.main === module) main(process.argv.slice(2));

// The page works only when served over HTTP: a browser runs no module
// script, worker or WebAssembly of a page opened from a file. Opened so, it
// says how to serve it. (A plain script: file:// pages still run those.)
if (location.protocol === 'file:') {
  document.getElementById('run-status').textContent =
    'This page must be served over HTTP, not opened from a file: run scripts/web.sh ' +
    'and open http://127.0.0.1:8000/.';
}

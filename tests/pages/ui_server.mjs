// A tiny stand-in for the program's static-file serving, for the page tests:
// the files of ui/ by name, the page itself at "/", and the three Cairo
// subsets under the names the build gives them. The API is not here: tests
// answer it with page.route; a closing beacon that gets past the route
// anyway is recorded in `closings`.

import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const uiDir = path.join(root, 'ui');
const fontDir = path.join(root, 'node_modules', '@fontsource-variable', 'cairo', 'files');

export const fonts = {
  '/cairo-arabic.woff2': path.join(fontDir, 'cairo-arabic-standard-normal.woff2'),
  '/cairo-latin.woff2': path.join(fontDir, 'cairo-latin-standard-normal.woff2'),
  '/cairo-latin-ext.woff2': path.join(fontDir, 'cairo-latin-ext-standard-normal.woff2'),
};

const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.woff2': 'font/woff2',
};

// A bare page that loads only the translation script, with a few keyed
// elements; "?nosel" leaves out the language selector.
function i18nHarness(withSelector) {
  return `<!doctype html><html><head><meta charset="utf-8"><script src="i18n.js"></script></head>
<body><p id="a" data-t="codeLabel"></p><p id="b" data-t="noSuchKey"></p><span id="c" data-t="newCode"></span>
${withSelector ? '<select id="langSel"></select>' : ''}</body></html>`;
}

export async function startUiServer() {
  const closings = [];
  const fetched = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    fetched.push(url.pathname);
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(body);
    };
    if (url.pathname === '/api/closing') {
      closings.push({ method: req.method, k: url.searchParams.get('k'), raw: req.url });
      res.writeHead(204);
      res.end();
      return;
    }
    if (url.pathname === '/__i18n.html') {
      send(200, types['.html'], i18nHarness(!url.searchParams.has('nosel')));
      return;
    }
    let file = null;
    if (url.pathname === '/') file = path.join(uiDir, 'customer.html');
    else if (fonts[url.pathname]) file = fonts[url.pathname];
    else if (/^\/[\w.-]+$/.test(url.pathname)) file = path.join(uiDir, url.pathname.slice(1));
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      send(404, 'text/plain; charset=utf-8', 'not found\n');
      return;
    }
    send(200, types[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    closings,
    fetched,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

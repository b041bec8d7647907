// Shared pieces of the page tests: Debian's Chromium through playwright-core
// (never a downloaded browser), a mocked local API, a record of what the page
// sends, the translation table as the page sees it, and a condition wait.

import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { isDeepStrictEqual } from 'node:util';
import { chromium } from 'playwright-core';
import { uiDir } from './ui_server.mjs';

export const CHROMIUM = process.env.ARDENTIX_CHROMIUM || '/usr/bin/chromium';

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// The table and languages of ui/i18n.js, read the way a browser would run it.
export function loadTexts() {
  const src = fs.readFileSync(path.join(uiDir, 'i18n.js'), 'utf8');
  const box = {};
  vm.createContext(box);
  vm.runInContext(`${src}\nthis.I18N = I18N; this.I18N_LANGS = I18N_LANGS;`, box);
  return { I18N: box.I18N, I18N_LANGS: box.I18N_LANGS, source: src };
}

// Polls `read` until it yields `want` (deep equality) or the deadline passes,
// and returns the last value read, so the caller's assertion shows the
// difference when the page never got there.
export async function until(read, want, timeoutMs = 8000) {
  const deadline = Date.now() + timeoutMs;
  let got;
  for (;;) {
    got = await read();
    if (isDeepStrictEqual(got, want)) return got;
    if (Date.now() > deadline) return got;
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Runs in the page before its own scripts: keeps a synchronous record of
// every fetch and beacon the page makes, in window.__sent. It also appends,
// in order, the "beforeunload" and "pagehide" events and every beacon
// ("beacon " + URL) to the list "unloadLog" in the origin's local storage:
// a synchronous record that survives the page going away, unlike a beacon
// request held by the route interception or a binding call made while the
// page unloads.
function instrumentPage() {
  window.__sent = [];
  const report = (what) => {
    const log = JSON.parse(localStorage.getItem('unloadLog') || '[]');
    log.push(what);
    localStorage.setItem('unloadLog', JSON.stringify(log));
  };
  const realFetch = window.fetch;
  window.fetch = function (input, init) {
    const o = init || {};
    window.__sent.push({
      kind: 'fetch',
      url: String(input),
      method: o.method || 'GET',
      headers: Object.assign({}, o.headers || {}),
      body: o.body === undefined ? null : o.body,
    });
    return realFetch.apply(this, arguments);
  };
  const realBeacon = navigator.sendBeacon.bind(navigator);
  navigator.sendBeacon = function (url, data) {
    window.__sent.push({ kind: 'beacon', url: String(url), body: data === undefined ? null : data });
    report('beacon ' + String(url));
    return realBeacon(url, data);
  };
  // Registered before the page's own listeners, so these run first.
  window.addEventListener('beforeunload', () => report('beforeunload'));
  window.addEventListener('pagehide', () => report('pagehide'));
}

// Overrides the browser's preferred languages: `languages` is the list,
// `language` the single value (undefined for none).
function setLanguages({ languages, language }) {
  Object.defineProperty(Navigator.prototype, 'languages', { configurable: true, get: () => Object.freeze(languages.slice()) });
  Object.defineProperty(Navigator.prototype, 'language', { configurable: true, get: () => language });
}

export const DEFAULT_INFO = {
  lang: '', mode: 'customer', phone: '06 1234 5678', server: 'https://pair.example', version: '1.1.1', whatsapp: '31612345678',
};

// Answers the local API of the customer flavour from plain values that the
// test changes as it goes. Each entry may be a function (route) => reply to
// simulate failures: {status, body} or 'abort'. `hold` keeps "/api/state"
// unanswered until release() is called.
export async function mockApi(page, { state = null, info = DEFAULT_INFO } = {}) {
  const api = {
    state,
    info,
    infoReply: null,
    stateReply: null,
    openReply: null,
    langReply: null,
    requests: [],
    held: null,
    hold() {
      let release;
      const p = new Promise((r) => { release = r; });
      api.held = p;
      return () => { api.held = null; release(); };
    },
    count(pathname) { return api.requests.filter((r) => r.path === pathname).length; },
  };
  const answer = async (route, custom, json) => {
    const c = typeof custom === 'function' ? custom(route) : custom;
    if (c === 'abort') return route.abort('connectionrefused');
    if (c) return route.fulfill({ status: c.status, contentType: c.contentType || 'text/plain', body: c.body ?? '' });
    return route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(json) + '\n' });
  };
  await page.route('**/api/**', async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    api.requests.push({
      path: url.pathname, query: url.search, method: req.method(), type: req.resourceType(),
      k: req.headers()['x-k'], contentType: req.headers()['content-type'], body: req.postData(),
    });
    switch (url.pathname) {
      case '/api/state':
        if (api.held) await api.held;
        return answer(route, api.stateReply, api.state);
      case '/api/info': return answer(route, api.infoReply, api.info);
      case '/api/open': return answer(route, api.openReply, { ok: true });
      case '/api/lang': return answer(route, api.langReply, { ok: true });
      case '/api/new':
      case '/api/end': return answer(route, null, { ok: true });
      case '/api/closing': return route.fulfill({ status: 204, body: '' });
      default: return route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found\n' });
    }
  });
  return api;
}

// Opens the customer page in a fresh context of `browser`, with the API
// mocked and the page instrumented. Options: state, info (mock values),
// languages/language (browser preferences), key, permissions, init (an
// extra init script), beforeLoad (runs with the page and the mock before the
// page loads). The page runs on a fake clock that stands still until the
// test moves it (page.clock), installed before the page loads.
export async function openCustomer(browser, server, opts = {}) {
  const context = await browser.newContext({ viewport: { width: 480, height: 720 }, locale: 'en-US' });
  if (opts.permissions) await context.grantPermissions(opts.permissions, { origin: server.base });
  const page = await context.newPage();
  await page.addInitScript(setLanguages, {
    languages: opts.languages ?? ['en-US'],
    language: 'language' in opts ? opts.language : (opts.languages ?? ['en-US'])[0],
  });
  await page.addInitScript(instrumentPage);
  if (opts.init) await page.addInitScript(opts.init);
  const api = await mockApi(page, { state: opts.state ?? null, info: opts.info ?? DEFAULT_INFO });
  const t0 = new Date('2025-03-07T10:00:00Z');
  await page.clock.install({ time: t0 });
  await page.clock.pauseAt(new Date(t0.getTime() + 1000));
  const key = opts.key ?? '0123456789abcdef0123456789abcdef';
  if (opts.beforeLoad) await opts.beforeLoad(page, api);
  await page.goto(`${server.base}/?k=${encodeURIComponent(key)}`);
  return { context, page, api, key };
}

// What the page has sent so far, from its own record.
export function sent(page, filter = {}) {
  return page.evaluate((f) => window.__sent.filter((s) => (!f.kind || s.kind === f.kind) && (!f.url || s.url === f.url)), filter);
}

// Waits until the page has drawn the mocked state as it is now: the poll
// issued after the change has been answered and drawn once the poll after
// it is on its way. The fake clock is moved a second at a time, which lets
// the pause between polls pass at once.
export async function nextRender(page) {
  const count = () => page.evaluate(() => window.__sent.filter((s) => s.url === '/api/state').length);
  const start = await count();
  const deadline = Date.now() + 15000;
  while ((await count()) < start + 2) {
    if (Date.now() > deadline) throw new Error('the page stopped polling /api/state');
    await page.clock.runFor(1000);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const text = (page, selector) => page.locator(selector).textContent();
export const hidden = (page, selector) => page.locator(selector).evaluate((el) => el.classList.contains('hide'));

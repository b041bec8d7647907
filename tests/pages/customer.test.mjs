// The customer page against a mocked local API: what it draws for each
// state, its buttons and what they send, the timer on a fake clock, the
// closing beacon, and the parts that stay left to right in both directions.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openCustomer, loadTexts, until, nextRender, sent, text, hidden, DEFAULT_INFO,
} from './harness.mjs';
import { startUiServer } from './ui_server.mjs';

const { I18N } = loadTexts();
const en = (key) => I18N[key].en;
const state = (over = {}) => ({
  code: '', status: 'starting', techName: '', joinedAt: 0, endReason: '', online: true, device: null, now: 0, ...over,
});
const PIXEL = { name: 'Pixel 8', brand: 'Google', mode: 'ADB', vid: '18D1', pid: '4EE7' };

let server;
let browser;
const contexts = [];

before(async () => {
  server = await startUiServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(opts) {
  const o = await openCustomer(browser, server, opts);
  contexts.push(o.context);
  return o;
}

async function closeAll() {
  while (contexts.length) await contexts.pop().close();
}

// The status line as the customer sees it.
const statusLine = (page) => page.evaluate(() => {
  const stat = document.getElementById('stat');
  return {
    cls: Array.from(stat.classList).filter((c) => c !== 'hide').join(' '),
    text: document.getElementById('statTxt').textContent,
    pulse: stat.querySelector('.dot').classList.contains('pulse'),
  };
});

const shown = (page) => page.evaluate(() => ['vWait', 'bWaitRow', 'vConn', 'bConnRow', 'vEnd', 'stat']
  .filter((id) => !document.getElementById(id).classList.contains('hide')));

const codeRow = (page) => page.evaluate(() => {
  const row = document.getElementById('code');
  const box = getComputedStyle(row.querySelector('.b'));
  const btn = getComputedStyle(document.getElementById('bCopy'));
  return {
    boxes: Array.from(row.children, (b) => b.textContent).join(''),
    wait: row.classList.contains('wait'),
    copy: !document.getElementById('bCopy').disabled,
    send: !document.getElementById('bSend').disabled,
    border: box.borderTopColor,
    colour: box.color,
    copyLook: [btn.opacity, btn.cursor, btn.backgroundColor],
  };
});

test('before the first poll answers: server status, empty boxes in the waiting look, no copy or send', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({
    state: state({ code: '1234', status: 'waiting' }),
    beforeLoad: async (_p, a) => { a.release = a.hold(); },
  });
  await until(() => api.count('/api/state'), 1);
  assert.deepEqual(await statusLine(page), { cls: 'status s-wait', text: en('stServer'), pulse: true });
  assert.deepEqual(await codeRow(page), {
    boxes: '----', wait: true, copy: false, send: false,
    border: 'rgb(212, 221, 234)', colour: 'rgb(195, 204, 217)',
    copyLook: ['0.5', 'default', 'rgb(241, 244, 249)'],
  });
  api.release();
  assert.equal(await until(() => text(page, '#code'), '1234'), '1234');
});

test('status line and visible parts follow the state; a failed poll keeps the screen', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({ state: state() });
  const cases = [
    // state, status line class, text key (null: as before), pulsing, visible parts
    [state({ status: 'starting' }), 's-wait', 'stPreparing', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'starting', online: false }), 's-err', 'stOffline', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'waiting', code: '1234', device: PIXEL }), 's-wait', 'stWaitTech', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'waiting', code: '1234' }), 's-wait', 'stWaitPlug', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'waiting', code: '1234', online: false }), 's-err', 'stOffline', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'connected', code: '1234', device: PIXEL }), 's-err', 'stDontUnplug', false, ['vConn', 'bConnRow', 'stat']],
    [state({ status: 'connected', code: '1234', online: false }), 's-err', 'stOffline', true, ['vConn', 'bConnRow', 'stat']],
    [state({ status: 'ended', code: '1234', online: false }), 's-err', 'stOffline', true, ['vEnd']],
    [state({ status: 'waiting', code: '1234' }), 's-wait', 'stWaitPlug', true, ['vWait', 'bWaitRow', 'stat']],
    [state({ status: 'ended', code: '1234' }), 's-wait', 'stWaitPlug', true, ['vEnd']],
    [state({ status: 'something new', code: '1234' }), 's-wait', 'stWaitPlug', true, ['stat']],
  ];
  for (const [st, cls, key, pulse, parts] of cases) {
    api.state = st;
    await nextRender(page);
    const what = `${st.status}, online ${st.online}, device ${!!st.device}`;
    assert.deepEqual(await statusLine(page), { cls: `status ${cls}`, text: en(key), pulse }, what);
    assert.deepEqual(await shown(page), parts, what);
  }

  api.state = state({ status: 'waiting', code: '5678', device: PIXEL });
  await nextRender(page);
  api.stateReply = { status: 500, body: 'boom\n' };
  await nextRender(page);
  assert.deepEqual(await statusLine(page), { cls: 'status s-err', text: en('stReconnect'), pulse: true });
  assert.equal(await text(page, '#code'), '5678');
  assert.equal(await text(page, '#devName'), 'Pixel 8');
  api.stateReply = { status: 200, contentType: 'application/json', body: 'not json' };
  await nextRender(page);
  assert.equal((await statusLine(page)).text, en('stReconnect'));
  api.stateReply = null;
  await nextRender(page);
  assert.equal((await statusLine(page)).text, en('stWaitTech'));
});

test('code boxes, their waiting look, and copy and send', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({ state: state() });
  const blue = { border: 'rgb(43, 110, 242)', colour: 'rgb(15, 31, 61)', copyLook: ['1', 'pointer', 'rgb(241, 244, 249)'] };
  const grey = { border: 'rgb(212, 221, 234)', colour: 'rgb(195, 204, 217)', copyLook: ['0.5', 'default', 'rgb(241, 244, 249)'] };
  const cases = [
    ['', '----', false],
    ['12', '12--', false],
    ['123', '123-', false],
    ['1234', '1234', true],
    ['12345', '1234', false],
    ['0007', '0007', true],
  ];
  for (const [code, boxes, full] of cases) {
    api.state = state({ status: 'waiting', code });
    await nextRender(page);
    assert.deepEqual(await codeRow(page), { boxes, wait: !full, copy: full, send: full, ...(full ? blue : grey) }, `code "${code}"`);
  }
});

test('device card: name, maker and mode, pill', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({ state: state() });
  const cases = [
    [PIXEL, 'Pixel 8', 'Google • ADB', 'pillOn', 'pill g'],
    [{ ...PIXEL, mode: 'ADB • ⚠ No driver' }, 'Pixel 8', 'Google • ADB • ⚠ No driver', 'pillOn', 'pill g'],
    [{ ...PIXEL, brand: '', mode: 'Fastboot' }, 'Pixel 8', 'Fastboot', 'pillOn', 'pill g'],
    [{ ...PIXEL, name: 'Galaxy <b>A54</b>', brand: 'Samsung', mode: '' }, 'Galaxy <b>A54</b>', 'Samsung • USB', 'pillOn', 'pill g'],
    [null, en('plugPhone'), en('waitPhone'), 'pillOff', 'pill o'],
  ];
  for (const [device, name, sub, pill, pillClass] of cases) {
    api.state = state({ status: 'waiting', code: '1234', device });
    await nextRender(page);
    const got = await page.evaluate(() => ({
      name: document.getElementById('devName').textContent,
      sub: document.getElementById('devSub').textContent,
      pill: document.getElementById('devPill').textContent,
      pillClass: document.getElementById('devPill').className,
      markup: document.getElementById('devName').children.length,
    }));
    assert.deepEqual(got, { name, sub, pill: en(pill), pillClass, markup: 0 }, JSON.stringify(device));
  }
});

test('connected: technician name and a timer that counts past an hour and restarts', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({ state: state({ status: 'connected', code: '1234', techName: 'Sami' }) });
  // The clock stands still between the steps: each step lets the one
  // pending poll run and waits for what it draws.
  const step = async (ms, read, want, what) => {
    if (ms) await page.clock.fastForward(ms);
    assert.deepEqual(await until(read, want), want, what);
  };
  const timer = () => text(page, '#timer');
  const connectedShown = () => hidden(page, '#vConn').then((h) => !h);

  await step(0, () => text(page, '#techName'), `${en('techLbl')}Sami`, 'first drawing');
  assert.equal(await timer(), '00:00');
  await step(61 * 1000, timer, '01:01');
  await step(75 * 60 * 1000 - 61 * 1000, timer, '75:00');
  await step(25 * 60 * 1000, timer, '100:00');

  api.state = state({ status: 'connected', code: '1234', techName: '' });
  await step(1000, () => text(page, '#techName'), `${en('techLbl')}Maravel`, 'no name');

  api.state = state({ status: 'waiting', code: '1234' });
  await step(1000, connectedShown, false, 'waiting again');
  api.state = state({ status: 'connected', code: '1234' });
  await step(1000, connectedShown, true, 'connected again');
  assert.equal(await timer(), '00:00', 'counts from zero after another status');
  await step(5000, timer, '00:05');

  await step(10 * 60 * 1000, timer, '10:05');
  await page.reload();
  await step(0, () => text(page, '#techName'), `${en('techLbl')}Maravel`, 'drawn after the reload');
  assert.equal(await timer(), '00:00', 'counts from zero after a reload');
  await step(3000, timer, '00:03');
});

test('ending takes two clicks within 3 seconds; a later second click only arms again', async (t) => {
  t.after(closeAll);
  const { page, api, key } = await open({ state: state({ status: 'connected', code: '1234' }) });
  await nextRender(page);
  const click = () => page.evaluate(() => document.getElementById('bEnd').click());
  const cases = [
    // gap between the two clicks (ms), sent
    [1000, true],
    [3000, true],
    [3001, false],
    [3500, false],
    [0, true],
  ];
  for (const [gap, sends] of cases) {
    await page.clock.fastForward(4000); // any earlier arming is stale
    const before = (await sent(page, { url: '/api/end' })).length;
    await click();
    assert.equal(await text(page, '#bEnd'), en('confirmAgain'), `gap ${gap}: first click arms`);
    assert.equal((await sent(page, { url: '/api/end' })).length, before, `gap ${gap}: the first click sends nothing`);
    if (gap) await page.clock.fastForward(gap);
    if (gap >= 3000) assert.equal(await text(page, '#bEnd'), en('endConn'), `gap ${gap}: label back after 3 s`);
    await click();
    assert.equal(await text(page, '#bEnd'), en(sends ? 'endConn' : 'confirmAgain'), `gap ${gap}: label`);
    // The page calls fetch within the click itself, so its record is complete here.
    assert.equal((await sent(page, { url: '/api/end' })).length - before, sends ? 1 : 0, `gap ${gap}: end sent`);
  }
  await until(() => api.count('/api/end'), 3);
  const ends = api.requests.filter((r) => r.path === '/api/end');
  assert.equal(ends.length, 3);
  assert.ok(ends.every((r) => r.method === 'POST' && r.body === '{}' && r.k === key && r.contentType === 'application/json'));

  // An arming soon after a confirmation keeps its label for its own 3 s.
  await page.clock.fastForward(4000);
  await click();
  await page.clock.fastForward(1000);
  await click();
  await page.clock.fastForward(1000);
  await click();
  await page.clock.fastForward(2500);
  assert.equal(await text(page, '#bEnd'), en('confirmAgain'));
  await page.clock.fastForward(600);
  assert.equal(await text(page, '#bEnd'), en('endConn'));
});

test('one closing beacon with the key when both unload events fire', async (t) => {
  t.after(closeAll);
  const { page } = await open({ state: state(), key: 'a b&c/d' });
  await nextRender(page);
  // Leaving for another page of the same origin, whose storage holds the record.
  await page.goto(`${server.base}/__i18n.html`);
  const log = await page.evaluate(() => JSON.parse(localStorage.getItem('unloadLog')));
  assert.deepEqual(log, ['beforeunload', 'beacon /api/closing?k=a%20b%26c%2Fd', 'pagehide']);
});

test('WhatsApp addresses go through /api/open, percent-encoded with %0A for line breaks', async (t) => {
  t.after(closeAll);
  const HELLO = 'Hello%20Maravel%20%F0%9F%91%8B%0APhone%20link%20code%3A%20';
  const cases = [
    // button, state, /api/info reply, expected address
    ['#bSend', state({ status: 'waiting', code: '4321', device: PIXEL }), { ...DEFAULT_INFO, whatsapp: '31699999999' },
      `https://wa.me/31699999999?text=${HELLO}4321%0ADevice%3A%20Pixel%208`],
    ['#bSend', state({ status: 'waiting', code: '4321' }), DEFAULT_INFO,
      `https://wa.me/31612345678?text=${HELLO}4321`],
    ['#bChat', state(), { ...DEFAULT_INFO, whatsapp: '4915100000' },
      `https://wa.me/4915100000?text=${encodeURIComponent(en('waChat'))}`],
    ['#bChat', state(), 'fails', `https://wa.me/31612345678?text=${encodeURIComponent(en('waChat'))}`],
  ];
  for (const [button, st, info, want] of cases) {
    const { page, api, key } = await open({
      state: st,
      info: info === 'fails' ? { ...DEFAULT_INFO, whatsapp: '1' } : info,
      beforeLoad: (_p, a) => { if (info === 'fails') a.infoReply = { status: 403, body: 'forbidden\n' }; },
    });
    await until(() => api.count('/api/info'), 1);
    await nextRender(page);
    await page.click(button);
    await until(() => api.count('/api/open'), 1);
    const [req] = api.requests.filter((r) => r.path === '/api/open');
    assert.deepEqual({ method: req.method, k: req.k, body: JSON.parse(req.body) }, { method: 'POST', k: key, body: { url: want } }, button);
    await closeAll();
  }

  // A failure shows a notice for 1800 ms; a newer notice gets its full time.
  const { page, api } = await open({ state: state({ status: 'waiting', code: '4321' }) });
  api.openReply = { status: 400, body: 'bad url\n' };
  await nextRender(page);
  const toastOn = () => page.locator('#toast').evaluate((el) => el.classList.contains('on'));
  await page.click('#bCopy');
  assert.equal(await until(() => text(page, '#toast'), `${en('copied')}4321`), `${en('copied')}4321`);
  await page.clock.fastForward(1000);
  await page.click('#bSend');
  assert.equal(await until(() => text(page, '#toast'), en('waFail')), en('waFail'));
  await page.clock.fastForward(1000);
  assert.equal(await toastOn(), true, 'the newer notice is still shown');
  await page.clock.fastForward(800);
  assert.equal(await until(toastOn, false), false);
});

test('copy: the clipboard when it works, else the copy command', async (t) => {
  t.after(closeAll);
  // Replaces the clipboard (or removes it) and records the copy command
  // with the text selected in the page's text area when it ran.
  const fakes = {
    clipboard: () => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (s) => { window.__copied.push(['clipboard', s]); } } });
    },
    none: () => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });
    },
    refused: () => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } });
    },
    throws: () => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });
      window.__commandThrows = true;
    },
  };
  const recordCommand = () => {
    const real = document.execCommand.bind(document);
    document.execCommand = (cmd, ...rest) => {
      const ta = document.querySelector('textarea');
      window.__copied.push(['command', cmd, ta ? ta.value.slice(ta.selectionStart, ta.selectionEnd) : null]);
      if (window.__commandThrows) throw new Error('no copy');
      return real(cmd, ...rest);
    };
  };
  const cases = [
    ['clipboard', [['clipboard', '2468']], true],
    ['none', [['command', 'copy', '2468']], true],
    ['refused', [['command', 'copy', '2468']], true],
    ['throws', [['command', 'copy', '2468']], false],
  ];
  for (const [fake, copied, toasted] of cases) {
    const { page } = await open({ state: state({ status: 'waiting', code: '2468' }), init: fakes[fake] });
    await page.evaluate(recordCommand);
    await nextRender(page);
    await page.click('#bCopy');
    await nextRender(page); // lets the clipboard promise settle
    const got = await page.evaluate(() => ({
      copied: window.__copied,
      toast: document.getElementById('toast').textContent,
      textareas: document.querySelectorAll('textarea').length,
    }));
    assert.deepEqual(got, { copied, toast: toasted ? `${en('copied')}2468` : '', textareas: 0 }, fake);
    await closeAll();
  }
});

test('language: the saved one from /api/info, the browser one otherwise, and the selector', async (t) => {
  t.after(closeAll);
  const cases = [
    // saved language, browser languages, language shown
    ['tr', ['en-US'], 'tr'],
    ['fr', ['de-DE', 'en'], 'de'],
    ['', ['pt-BR'], 'ar'],
    ['NL', ['nl-NL'], 'nl'],
  ];
  for (const [saved, languages, want] of cases) {
    const { page, api } = await open({ state: state({ status: 'waiting', code: '1234' }), info: { ...DEFAULT_INFO, lang: saved, version: '9.8.7', phone: '+31 20 000 0000' }, languages });
    await until(() => api.count('/api/info'), 1);
    await nextRender(page);
    const got = await page.evaluate(() => ({
      lang: document.documentElement.lang, dir: document.documentElement.dir, sel: document.getElementById('langSel').value,
      label: document.querySelector('[data-t="codeLabel"]').textContent, status: document.getElementById('statTxt').textContent,
      ver: document.getElementById('ver').textContent, phone: document.getElementById('phone').textContent,
    }));
    assert.deepEqual(got, {
      lang: want, dir: want === 'ar' ? 'rtl' : 'ltr', sel: want, label: I18N.codeLabel[want], status: I18N.stWaitPlug[want],
      ver: 'v9.8.7', phone: '+31 20 000 0000',
    }, `saved "${saved}", browser ${languages}`);
    await closeAll();
  }

  const { page, api } = await open({ state: state({ status: 'waiting', code: '1234' }) });
  await nextRender(page);
  await page.selectOption('#langSel', 'nl');
  await until(() => api.count('/api/lang'), 1);
  const [req] = api.requests.filter((r) => r.path === '/api/lang');
  assert.deepEqual([req.method, JSON.parse(req.body)], ['POST', { lang: 'nl' }]);
  const got = await page.evaluate(() => [document.documentElement.lang, document.getElementById('statTxt').textContent, document.getElementById('devName').textContent]);
  assert.deepEqual(got, ['nl', I18N.stWaitPlug.nl, I18N.plugPhone.nl], 'texts follow at once, also those the program draws');
});

test('the local API calls: key on every call, new code, no context menu', async (t) => {
  t.after(closeAll);
  const { page, api, key } = await open({ state: state({ status: 'ended', code: '1234' }) });
  await nextRender(page);
  await page.click('#bNew2');
  await until(() => api.count('/api/new'), 1);
  const [req] = api.requests.filter((r) => r.path === '/api/new');
  assert.deepEqual([req.method, req.body, req.contentType], ['POST', '{}', 'application/json']);
  assert.deepEqual(api.requests.filter((r) => r.k !== key), []);
  assert.deepEqual([...new Set(api.requests.filter((r) => r.method === 'GET').map((r) => r.path))].sort(), ['/api/info', '/api/state']);
  const prevented = await page.evaluate(() => {
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('code').dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(prevented, true);
});

test('code boxes, logo, tagline and footer stay left to right in both directions; selector top left, pill at the end', async (t) => {
  t.after(closeAll);
  const { page, api } = await open({ state: state({ status: 'waiting', code: '1234', device: PIXEL }) });
  await nextRender(page);
  const layout = () => page.evaluate(() => {
    const x = (el) => el.getBoundingClientRect().left;
    const q = (s) => document.querySelector(s);
    const boxes = Array.from(document.querySelectorAll('#code .b'), x);
    const foot = Array.from(q('.foot').children, x);
    const sel = q('#langSel').getBoundingClientRect();
    return {
      dir: document.documentElement.dir,
      boxesLtr: boxes.every((v, i) => i === 0 || v > boxes[i - 1]),
      logoLtr: x(q('.ltile')) < x(q('.lw')) && x(q('.lw')) < x(q('.lpro')),
      footLtr: foot[0] < foot[1] && q('.foot').children[0].id === 'ver',
      taglineDir: getComputedStyle(q('.tagl')).direction,
      selector: [Math.round(sel.left), Math.round(sel.top)],
      pillAtEnd: document.documentElement.dir === 'rtl' ? x(q('#devPill')) < x(q('#devName')) : x(q('#devPill')) > x(q('#devName')),
      scrollsSideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
    };
  });
  for (const lang of ['ar', 'en', 'de', 'ar']) {
    await page.selectOption('#langSel', lang);
    assert.deepEqual(await layout(), {
      dir: lang === 'ar' ? 'rtl' : 'ltr', boxesLtr: true, logoLtr: true, footLtr: true, taglineDir: 'ltr',
      selector: [12, 10], pillAtEnd: true, scrollsSideways: false,
    }, lang);
  }
  assert.equal(api.count('/api/lang'), 4);
});

test('the Cairo typeface loads for Arabic and Latin text from the three subsets', async (t) => {
  t.after(closeAll);
  const { page } = await open({ state: state({ status: 'waiting', code: '1234' }), languages: ['ar'] });
  await nextRender(page);
  const faces = await page.evaluate(async () => {
    await document.fonts.ready;
    return Array.from(document.fonts, (f) => ({ family: f.family, weight: f.weight, style: f.style, status: f.status, arabic: f.unicodeRange.includes('U+600-6FF') }));
  });
  assert.equal(faces.length, 3);
  for (const f of faces) assert.deepEqual([f.family, f.weight, f.style], ['Cairo', '200 1000', 'oblique -11deg 11deg']);
  assert.deepEqual(faces.filter((f) => f.status === 'loaded').map((f) => f.arabic).sort(), [false, true]);
  assert.ok(server.fetched.includes('/cairo-arabic.woff2') && server.fetched.includes('/cairo-latin.woff2'));
  assert.match(await page.evaluate(() => getComputedStyle(document.body).fontFamily), /^Cairo, Tahoma, sans-serif$/);
});

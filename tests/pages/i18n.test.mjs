// ui/i18n.js in the browser: language choice, applying a language to a page,
// the selector, the lookup fallbacks, and the shape of the table.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { startUiServer, uiDir } from './ui_server.mjs';

const LANGS = ['ar', 'en', 'tr', 'de', 'nl'];
let server;
let browser;
let page;

before(async () => {
  server = await startUiServer();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(`${server.base}/__i18n.html`);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Sets the browser's preferred languages for the next i18nPick call;
// `languages` undefined makes the list missing, `language` undefined leaves
// no single language either.
function pickIn(saved, languages, language) {
  return page.evaluate(({ saved, languages, language }) => {
    Object.defineProperty(navigator, 'languages', { configurable: true, get: () => languages });
    Object.defineProperty(navigator, 'language', { configurable: true, get: () => language });
    return i18nPick(saved);
  }, { saved, languages, language });
}

test('i18nPick: the saved language when it is ours exactly, else the browser languages, else Arabic', async () => {
  const cases = [
    // saved, browser languages, single browser language, expected
    ['de', ['en-US'], 'en-US', 'de'],
    ['ar', ['en-US'], 'en-US', 'ar'],
    ['nl', [], undefined, 'nl'],
    ['DE', ['en-US', 'de'], 'en-US', 'en'],
    ['fr', ['nl-BE'], 'nl-BE', 'nl'],
    [' en', ['tr'], 'tr', 'tr'],
    ['', ['en-US', 'de'], 'en-US', 'en'],
    [null, ['pt-BR', 'DE-at'], 'pt-BR', 'de'],
    [undefined, ['TR'], 'TR', 'tr'],
    ['', ['pt-BR'], 'pt-BR', 'ar'],
    ['', [], undefined, 'ar'],
    ['', [], 'de-CH', 'de'],
    ['', undefined, 'nl', 'nl'],
    ['', undefined, undefined, 'ar'],
    ['', ['x'], 'x', 'ar'],
  ];
  for (const [saved, languages, language, want] of cases) {
    assert.equal(await pickIn(saved, languages, language), want,
      `i18nPick(${JSON.stringify(saved)}) with ${JSON.stringify(languages)} / ${JSON.stringify(language)}`);
  }
});

test('i18nApply sets language, direction, keyed texts and the selector', async () => {
  const texts = await page.evaluate(() => I18N);
  const cases = [
    // code, direction, language whose texts show, selector value
    ['ar', 'rtl', 'ar', 'ar'],
    ['en', 'ltr', 'en', 'en'],
    ['tr', 'ltr', 'tr', 'tr'],
    ['de', 'ltr', 'de', 'de'],
    ['nl', 'ltr', 'nl', 'nl'],
    ['fr', 'ltr', 'en', ''],
    ['AR', 'ltr', 'en', ''],
  ];
  await page.evaluate(() => i18nSelect(document.getElementById('langSel')));
  for (const [code, dir, shown, selValue] of cases) {
    const got = await page.evaluate((c) => {
      i18nApply(c);
      const el = (id) => document.getElementById(id);
      return {
        LANG, lang: document.documentElement.getAttribute('lang'), dir: document.documentElement.getAttribute('dir'),
        a: el('a').textContent, b: el('b').textContent, c: el('c').textContent, sel: el('langSel').value,
      };
    }, code);
    assert.deepEqual(got, {
      LANG: code, lang: code, dir,
      a: texts.codeLabel[shown], b: 'noSuchKey', c: texts.newCode[shown], sel: selValue,
    }, `i18nApply(${code})`);
  }
});

test('i18nApply on a page without a language selector', async () => {
  const other = await browser.newPage();
  try {
    const errors = [];
    other.on('pageerror', (e) => errors.push(e));
    await other.goto(`${server.base}/__i18n.html?nosel`);
    const got = await other.evaluate(() => {
      i18nApply('de');
      return [document.getElementById('a').textContent, document.documentElement.dir, document.getElementById('langSel')];
    });
    assert.deepEqual(got, [await other.evaluate(() => I18N.codeLabel.de), 'ltr', null]);
    assert.deepEqual(errors, []);
  } finally {
    await other.close();
  }
});

test('i18nSelect fills exactly the five languages, also when called again', async () => {
  const got = await page.evaluate(() => {
    const sel = document.createElement('select');
    sel.appendChild(new Option('stale', 'xx'));
    i18nSelect(sel);
    i18nSelect(sel);
    return Array.from(sel.options, (o) => [o.value, o.textContent]);
  });
  assert.deepEqual(got, [['ar', 'العربية'], ['en', 'English'], ['tr', 'Türkçe'], ['de', 'Deutsch'], ['nl', 'Nederlands']]);
  assert.deepEqual(await page.evaluate(() => I18N_LANGS.map((l) => l.dir)), ['rtl', 'ltr', 'ltr', 'ltr', 'ltr']);
});

test('T falls back from the language in force to English, Arabic, then the key', async () => {
  const cases = [
    // row, language in force, expected
    [{ ar: 'A', en: 'E', de: 'D' }, 'de', 'D'],
    [{ ar: 'A', en: 'E', de: '' }, 'de', 'E'],
    [{ ar: 'A', en: 'E' }, 'nl', 'E'],
    [{ ar: 'A' }, 'tr', 'A'],
    [{ ar: 'A', en: 'E' }, 'xx', 'E'],
    [{}, 'en', '__probe'],
    [undefined, 'en', '__probe'],
  ];
  for (const [row, lang, want] of cases) {
    const got = await page.evaluate(({ row, lang }) => {
      if (row === null) delete I18N.__probe; else I18N.__probe = row;
      LANG = lang;
      try { return T('__probe'); } finally { delete I18N.__probe; }
    }, { row: row ?? null, lang });
    assert.equal(got, want, `T with ${JSON.stringify(row)} in ${lang}`);
  }
  assert.equal(await page.evaluate(() => { LANG = 'en'; return T('toString'); }), 'toString');
});

test('the table: 84 rows of five non-empty texts that agree in emoji, blanks, line breaks and company name', async () => {
  const rows = await page.evaluate(() => Object.entries(I18N).map(([k, r]) => [k, Object.keys(r), Object.values(r)]));
  assert.equal(rows.length, 84);
  const emoji = (s) => [...s.matchAll(/\p{Extended_Pictographic}/gu)].map((m) => m[0]).join('');
  const shape = (s) => ({
    emoji: emoji(s), trailingBlank: s.endsWith(' '), leadingBreak: s.startsWith('\n'),
    breaks: (s.match(/\n/g) || []).length, company: (s.match(/Maravel/g) || []).length,
  });
  for (const [key, codes, texts] of rows) {
    assert.deepEqual(codes, LANGS, `${key}: languages`);
    for (const t of texts) assert.ok(typeof t === 'string' && t.trim() !== '', `${key}: an empty text`);
    const en = shape(texts[1]);
    texts.forEach((t, i) => assert.deepEqual(shape(t), en, `${key}.${LANGS[i]} differs from English in its shape`));
  }
  const byKey = Object.fromEntries(rows.map(([k, , t]) => [k, t]));
  assert.deepEqual(byKey.pillOn, ['متصل ✓', 'Connected ✓', 'Bağlı ✓', 'Verbunden ✓', 'Verbonden ✓']);
  for (const key of ['endedThanks', 'waMsg', 'waChat']) assert.equal(shape(byKey[key][0]).company, 1, key);
  const named = rows.filter(([, , t]) => t.some((s) => /Maravel|Ardentix/.test(s))).map(([k]) => k);
  assert.deepEqual(named, ['endedThanks', 'waMsg', 'waChat']);
});

test('every key that the customer page uses has a row', async () => {
  const html = fs.readFileSync(path.join(uiDir, 'customer.html'), 'utf8');
  const used = new Set([...html.matchAll(/data-t="(\w+)"/g), ...html.matchAll(/\bT\("(\w+)"\)/g)].map((m) => m[1]));
  const rows = new Set(await page.evaluate(() => Object.keys(I18N)));
  const customerKeys = (await page.evaluate(() => Object.keys(I18N))).slice(0, 28);
  assert.deepEqual([...used].filter((k) => !rows.has(k)), []);
  assert.deepEqual([...used].sort(), [...customerKeys].sort(), 'the page uses exactly the 28 customer rows');
});

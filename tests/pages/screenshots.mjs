// Writes the README pictures of the customer page, in Arabic and English,
// waiting for a technician and connected, at the app window's size
// (480 x 720), into docs/screenshots/. The page runs against a mocked local
// API. Run: node tests/pages/screenshots.mjs (or npm run screenshots). The
// page's emoji need a colour emoji font on the machine (Debian's
// fonts-noto-color-emoji); without one they come out as empty boxes.

import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openCustomer, nextRender, until } from './harness.mjs';
import { startUiServer, root } from './ui_server.mjs';

const outDir = path.join(root, 'docs', 'screenshots');
const device = { name: 'Galaxy S23 (SM-S911B)', brand: 'Samsung', mode: 'ADB', vid: '04E8', pid: '6860' };
const base = { code: '4827', techName: '', joinedAt: 0, endReason: '', online: true, device, now: 0 };
const shots = [
  // language, file, state, fake minutes connected
  ['ar', 'customer-ar-waiting.png', { ...base, status: 'waiting' }, 0],
  ['ar', 'customer-ar-connected.png', { ...base, status: 'connected', techName: 'Sami' }, 12.5],
  ['en', 'customer-en-waiting.png', { ...base, status: 'waiting' }, 0],
  ['en', 'customer-en-connected.png', { ...base, status: 'connected', techName: 'Sami' }, 12.5],
];

fs.mkdirSync(outDir, { recursive: true });
const server = await startUiServer();
const browser = await launchBrowser();
try {
  for (const [lang, file, state, minutes] of shots) {
    const { context, page } = await openCustomer(browser, server, { state, languages: [lang] });
    await nextRender(page);
    if (minutes) await page.clock.fastForward(minutes * 60 * 1000);
    await nextRender(page);
    await page.evaluate(() => document.fonts.ready);
    if ((await until(() => page.evaluate(() => document.documentElement.lang), lang)) !== lang) {
      throw new Error(`the page did not switch to ${lang}`);
    }
    await page.screenshot({ path: path.join(outDir, file) });
    console.log(path.relative(root, path.join(outDir, file)));
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

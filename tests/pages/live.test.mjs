// The customer page as the real customer executable serves it, against the
// real pairing service on 127.0.0.1: the code appears, a technician who joins
// shows up, and the chosen language survives a restart. The executables are
// named by ARDENTIX_CUSTOMER_BIN and ARDENTIX_PAIRING_BIN (`make test` sets
// them); without them the test is skipped.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launchBrowser, loadTexts, until } from './harness.mjs';
import { root } from './ui_server.mjs';

const CUSTOMER = process.env.ARDENTIX_CUSTOMER_BIN;
const PAIRING = process.env.ARDENTIX_PAIRING_BIN;
const TECH_KEY = 'live-page-test-key';
const FIXTURE = path.join(root, 'tests', 'fixtures', 'powershell', 'samsung_mtp_modem_adb.json');
const { I18N } = loadTexts();

// Starts a process and resolves with it and the first standard-output line
// that matches `pattern` (its match). Standard error is kept for messages.
function startProcess(file, args, env, pattern, what) {
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => fail(new Error(`${what} printed no line matching ${pattern} within 20 s`)), 20000);
    const fail = (error) => {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${error.message}\n${what} standard error:\n${stderr}`));
    };
    child.on('error', fail);
    child.on('exit', (code, signal) => fail(new Error(`${what} ended early (${code ?? signal})`)));
    lines.on('line', (line) => {
      const m = line.match(pattern);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({ child, match: m });
    });
  });
}

// Ends a process if it is still running and waits for it.
async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await ended;
  clearTimeout(timer);
}

// Resolves true when the process has ended within `ms`, false otherwise.
function exitWithin(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    child.once('exit', () => { clearTimeout(timer); resolve(true); });
  });
}

test('the real customer page: code, technician, language after a restart', async (t) => {
  if (!CUSTOMER || !PAIRING) {
    t.skip('ARDENTIX_CUSTOMER_BIN and ARDENTIX_PAIRING_BIN are not set (make test sets them)');
    return;
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ardentix-live-'));
  const processes = [];
  let browser;
  t.after(async () => {
    await browser?.close();
    for (const p of processes) await stop(p);
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  // The pairing service.
  const config = path.join(tmp, 'pairing.json');
  fs.writeFileSync(config, JSON.stringify({ techKey: TECH_KEY, listen: '127.0.0.1:0', dataDir: path.join(tmp, 'pairing-data') }), { mode: 0o600 });
  const service = await startProcess(PAIRING, ['--config', config], process.env, /^listening on (\S+)$/, 'ardentix-pairing');
  processes.push(service.child);
  const serviceUrl = service.match[1].replace(/\/$/, '');

  // The customer's surroundings: its own folders and a PowerShell that
  // reports a recorded device list.
  const bin = path.join(tmp, 'bin');
  fs.mkdirSync(bin);
  const fake = path.join(bin, 'powershell.exe');
  fs.writeFileSync(fake, fs.existsSync(FIXTURE) ? `#!/bin/sh\ncat '${FIXTURE}'\n` : '#!/bin/sh\necho null\n', { mode: 0o755 });
  const home = path.join(tmp, 'home');
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    PATH: `${bin}${path.delimiter}${process.env.PATH}`,
    MARAVEL_NOBROWSER: '1',
    MARAVEL_SERVER: serviceUrl,
  };
  const startCustomer = async () => {
    const c = await startProcess(CUSTOMER, [], env, /^(http:\/\/127\.0\.0\.1:\d+\/\?k=[0-9a-f]{32})$/, 'ardentix-connect');
    processes.push(c.child);
    return { child: c.child, address: c.match[1] };
  };

  browser = await launchBrowser();
  const openPage = async (address) => {
    const context = await browser.newContext({ viewport: { width: 480, height: 720 }, locale: 'en-US' });
    const page = await context.newPage();
    await page.goto(address);
    return { context, page };
  };
  const read = (page) => page.evaluate(() => ({
    code: Array.from(document.querySelectorAll('#code .b'), (b) => b.textContent).join(''),
    wait: document.getElementById('code').classList.contains('wait'),
    lang: document.documentElement.lang,
    sel: document.getElementById('langSel').value,
    label: document.querySelector('[data-t="codeLabel"]').textContent,
    status: document.getElementById('statTxt').textContent,
    device: document.getElementById('devName').textContent,
    connected: !document.getElementById('vConn').classList.contains('hide'),
    tech: document.getElementById('techName').textContent,
  }));
  const waitFor = async (page, ok, what) => {
    const deadline = Date.now() + 30000;
    let got = await read(page);
    while (!ok(got) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 200));
      got = await read(page);
    }
    assert.ok(ok(got), `${what}: ${JSON.stringify(got)}`);
    return got;
  };

  // First run: the code from the service appears, with the recorded phone.
  const first = await startCustomer();
  const { context, page } = await openPage(first.address);
  const shown = await waitFor(page, (s) => /^\d{4}$/.test(s.code) && !s.wait, 'a code from the service');
  assert.equal(shown.lang, 'en');
  const latinFace = await page.evaluate(() => document.fonts.ready.then(() => Array.from(document.fonts)
    .filter((f) => f.family === 'Cairo' && f.status === 'loaded' && f.unicodeRange.startsWith('U+0-FF')).length));
  assert.equal(latinFace, 1, 'the typeface served by the program loads');
  if (fs.existsSync(FIXTURE)) {
    await waitFor(page, (s) => s.device === 'Galaxy A52' && s.status === I18N.stWaitTech.en, 'the recorded phone');
  }

  // A technician joins with that code; the page shows him.
  const join = await fetch(`${serviceUrl}/api/tech/join`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code: shown.code, key: TECH_KEY, name: 'Live Tech' }),
  });
  assert.equal((await join.json()).ok, true);
  await waitFor(page, (s) => s.connected && s.tech === `${I18N.techLbl.en}Live Tech` && s.status === I18N.stDontUnplug.en, 'connected');

  // The language chosen on the page is stored by the program.
  const stored = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/lang');
  await page.selectOption('#langSel', 'de');
  assert.equal((await stored).status(), 200);
  await context.close(); // the closing beacon lets the program end
  if (!(await exitWithin(first.child, 15000))) await stop(first.child);

  // Second run with the same folders: German from the start.
  const second = await startCustomer();
  const again = await openPage(second.address);
  const german = await waitFor(again.page, (s) => s.lang === 'de' && /^\d{4}$/.test(s.code), 'German after the restart');
  assert.deepEqual([german.sel, german.label], ['de', I18N.codeLabel.de]);
  await again.context.close();
});

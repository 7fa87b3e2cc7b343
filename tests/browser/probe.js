#!/usr/bin/env node
// A real browser for the board's page tests: Debian's Chromium driven through its
// DevTools protocol. One JSON command per line on standard input, one JSON answer per
// line on standard output, so a GoogleTest test can open a page, let the derby move on,
// and ask the same page what it shows and when it showed it.
//
//   {"id":1,"cmd":"open","page":"p","url":"http://...","width":390,"height":844}
//       -> {"id":1,"ok":true,"value":{"status":200}}
//   {"id":2,"cmd":"eval","page":"p","expr":"document.title"}          -> value of the expression
//   {"id":3,"cmd":"waitFor","page":"p","expr":"...","timeoutMs":5000}  -> {"ms": time until true}
//   {"id":4,"cmd":"screenshot","page":"p","path":"/tmp/x.png","fullPage":false}
//   {"id":5,"cmd":"close","page":"p"}      {"id":6,"cmd":"quit"}
//   "open" takes "javascript":false to load the page as a browser without scripts does;
//   {"cmd":"type","page":"p","selector":"input","text":"..."} types into a field, and
//   {"cmd":"follow","page":"p","selector":"a","key":"Enter"} presses the key on (or,
//   without "key", clicks) an element and waits for the page it leads to.
//
// The browser is found on PATH (or named by SLOPSTER_CHROMIUM); none is downloaded.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

function findChromium() {
  if (process.env.SLOPSTER_CHROMIUM) return process.env.SLOPSTER_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir || '.', name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

function answer(id, ok, value) {
  const reply = ok ? { id, ok: true, value: value === undefined ? null : value } : { id, ok: false, error: String(value) };
  process.stdout.write(JSON.stringify(reply) + '\n');
}

async function main() {
  const executablePath = findChromium();
  if (!executablePath) {
    answer(0, false, 'no chromium on PATH');
    process.exit(3);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'slopster-browser-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--hide-scrollbars'];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir: profile });
  const pages = new Map();

  async function pageOf(name) {
    const p = pages.get(name);
    if (!p) throw new Error('no page named ' + name);
    return p;
  }

  const commands = {
    async open(c) {
      let p = pages.get(c.page);
      if (!p) {
        p = await browser.newPage();
        pages.set(c.page, p);
      }
      await p.setJavaScriptEnabled(c.javascript !== false);
      await p.setViewport({ width: c.width || 1280, height: c.height || 800, deviceScaleFactor: 1,
                            isMobile: !!c.mobile, hasTouch: !!c.mobile });
      const res = await p.goto(c.url, { waitUntil: 'load', timeout: c.timeoutMs || 10000 });
      return { status: res ? res.status() : 0 };
    },
    async eval(c) {
      const p = await pageOf(c.page);
      return await p.evaluate(c.expr);
    },
    async waitFor(c) {
      const p = await pageOf(c.page);
      const start = Date.now();
      await p.waitForFunction(c.expr, { polling: c.pollMs || 10, timeout: c.timeoutMs || 5000 });
      return { ms: Date.now() - start };
    },
    async type(c) {
      const p = await pageOf(c.page);
      await p.type(c.selector, c.text);
      return null;
    },
    async follow(c) {
      const p = await pageOf(c.page);
      const [res] = await Promise.all([
        p.waitForNavigation({ waitUntil: 'load', timeout: c.timeoutMs || 10000 }),
        c.key ? p.focus(c.selector).then(() => p.keyboard.press(c.key)) : p.click(c.selector),
      ]);
      return { status: res ? res.status() : 0, url: p.url() };
    },
    async screenshot(c) {
      const p = await pageOf(c.page);
      await p.screenshot({ path: c.path, fullPage: !!c.fullPage });
      return { path: c.path };
    },
    async close(c) {
      const p = pages.get(c.page);
      if (p) await p.close();
      pages.delete(c.page);
      return null;
    },
  };

  answer(0, true, { browser: await browser.version() });
  const lines = readline.createInterface({ input: process.stdin });
  let queue = Promise.resolve();
  let finished = false;
  const finish = async () => {
    if (finished) return;
    finished = true;
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    process.exit(0);
  };
  lines.on('line', (line) => {
    queue = queue.then(async () => {
      let c;
      try {
        c = JSON.parse(line);
      } catch (e) {
        return answer(-1, false, 'not JSON: ' + line);
      }
      if (c.cmd === 'quit') return finish();
      const run = commands[c.cmd];
      if (!run) return answer(c.id, false, 'unknown command ' + c.cmd);
      try {
        answer(c.id, true, await run(c));
      } catch (e) {
        answer(c.id, false, e && e.message ? e.message : e);
      }
    });
  });
  // End of input: finish what was asked, then quit.
  lines.on('close', () => { queue = queue.then(finish); });
}

main().catch((e) => {
  answer(0, false, e && e.message ? e.message : e);
  process.exit(1);
});

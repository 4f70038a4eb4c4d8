// The browser build in headless Chromium: a 5x5 stage played by touch to the success popup, the
// progress checked after a reload, an unfinished board after the tab is killed (also a move the
// page was hidden right after), the HTTP transport's cases in a page of their own, and the title,
// board and popup compared with the desktop's pictures of the same round. `--measure` instead
// reports the transfer size and the time to the first drawn frame of the game's page and of the
// empty page.
//   node tests/web/run.mjs [--web build-web] [--desktop build/platform/desktop/tilvane]
//                          [--out DIR] [--measure [--runs N] [--throttle MBIT,MS]]
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

import { serve } from '../../scripts/web-serve.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SCRIPT = path.join(ROOT, 'tests/web/play5.txt');
// A phone's portrait screen: 360 x 640 CSS pixels at two device pixels each, so the canvas shows
// the game's 720 x 1280 points at one pixel each, as the desktop's --frame 720x1280 does.
const VIEWPORT = { width: 360, height: 640 };
const SCALE = 2;
const DESIGN = { width: 720, height: 1280 };
// Two renderers (WebGL with stb_truetype glyphs, SDL's software renderer with SDL_ttf) never
// agree to the pixel. A picture passes when at most MAX_FAR of its pixels differ by more than
// FAR in some channel and the mean difference over all channels stays under MAX_MEAN.
const FAR = 64;
const MAX_FAR = 0.015;
const MAX_MEAN = 2.5;
const UNTIL_SECONDS = 30;

function parseArgs(argv) {
  const o = {
    web: path.join(ROOT, 'build-web'),
    desktop: path.join(ROOT, 'build/platform/desktop/tilvane'),
    resources: path.join(ROOT, 'build/Resources'),
    out: null,
    measure: false,
    runs: 5,
    throttle: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--web') o.web = path.resolve(value());
    else if (a === '--desktop') o.desktop = path.resolve(value());
    else if (a === '--resources') o.resources = path.resolve(value());
    else if (a === '--out') o.out = path.resolve(value());
    else if (a === '--measure') o.measure = true;
    else if (a === '--runs') o.runs = Number(value());
    else if (a === '--throttle') {
      // MBIT,MS: a phone's network, down and up at MBIT megabits per second, MS of latency.
      const [mbit, ms] = value().split(',').map(Number);
      if (!(mbit > 0) || !(ms >= 0)) throw new Error('--throttle wants MBIT,MS such as 20,40');
      o.throttle = { mbit, ms };
    }
    else throw new Error(`unknown option ${a}`);
  }
  return o;
}

// Marks the moment the first frame with a draw call reaches the screen: the first drawArrays or
// drawElements on any WebGL context, then the next animation frame. The same for every page, so
// the game and the empty page are timed alike.
const FIRST_FRAME_PROBE = `(() => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attrs) {
    const ctx = getContext.call(this, type, attrs);
    if (ctx && /webgl/.test(String(type)) && !ctx.__tvProbe) {
      ctx.__tvProbe = true;
      for (const name of ['drawArrays', 'drawElements']) {
        const draw = ctx[name];
        ctx[name] = function (...args) {
          if (window.__tvFirstDraw === undefined) {
            window.__tvFirstDraw = performance.now();
            requestAnimationFrame(() => { window.__tvFirstFrame = performance.now(); });
          }
          return draw.apply(this, args);
        };
      }
    }
    return ctx;
  };
})();`;

async function launch() {
  return chromium.launch({
    executablePath: process.env.TILVANE_CHROMIUM || '/usr/bin/chromium',
    // WebGL on the CPU: a test machine has no GPU to speak of.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu-vsync'],
  });
}

async function newPhonePage(browser) {
  const context = await browser.newContext({
    viewport: VIEWPORT,
    deviceScaleFactor: SCALE,
    hasTouch: true,
    isMobile: true,
  });
  await context.addInitScript(FIRST_FRAME_PROBE);
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  return { context, page, log };
}

async function waitFirstFrame(page, log, what) {
  try {
    await page.waitForFunction(() => window.__tvFirstFrame !== undefined, null, { timeout: 60000 });
  } catch (e) {
    throw new Error(`${what}: no frame drawn within 60 s\n  page said:\n    ${log.join('\n    ')}`);
  }
  return page.evaluate(() => ({ draw: window.__tvFirstDraw, frame: window.__tvFirstFrame }));
}

async function dump(page) {
  return page.evaluate(() => {
    const m = window.Module;
    if (!m || !m._tv_test_dump) return '';
    return m.UTF8ToString(m._tv_test_dump());
  });
}

async function until(page, text, line) {
  const deadline = Date.now() + UNTIL_SECONDS * 1000;
  for (;;) {
    if ((await dump(page)).includes(text)) return;
    if (Date.now() > deadline) throw new Error(`${line}: ${text} not on screen within ${UNTIL_SECONDS} s`);
    await page.waitForTimeout(100);
  }
}

async function canvasBox(page) {
  const box = await page.locator('#canvas').boundingBox();
  if (!box || box.width < 10) throw new Error('the page shows no canvas');
  return box;
}

// A design point (y up from the bottom) to the page's CSS pixels over the canvas.
function toPage(box, x, y) {
  return {
    x: box.x + (x / DESIGN.width) * box.width,
    y: box.y + ((DESIGN.height - y) / DESIGN.height) * box.height,
  };
}

async function tapAt(page, x, y) {
  const p = toPage(await canvasBox(page), x, y);
  await page.touchscreen.tap(p.x, p.y);
}

// The frame a filled cell shows in the first mark style (the default).
const FILLED = '1_omark.png';

// The filled cells of a 5x5 board as "c,r", sorted: the filled-cell pictures that sit on the
// grid (column c, row r at 279.15 + 90.9 c, 820.52 - 90.9 r), whatever else is animating.
function filledCells(tree) {
  const cells = new Set();
  const collect = (n) => {
    if (n.frame === FILLED && n.boundingBox) {
      const cx = n.boundingBox.x + n.boundingBox.width / 2;
      const cy = n.boundingBox.y + n.boundingBox.height / 2;
      const c = Math.round((cx - 279.15) / 90.9);
      const r = Math.round((820.52 - cy) / 90.9);
      if (c >= 0 && c < 5 && r >= 0 && r < 5 && Math.abs(279.15 + 90.9 * c - cx) < 4 &&
          Math.abs(820.52 - 90.9 * r - cy) < 4)
        cells.add(`${c},${r}`);
    }
    (n.children || []).forEach(collect);
  };
  const find = (n) => {
    if (n.type === 'BoardLayer') collect(n);
    else (n.children || []).forEach(find);
  };
  find(tree);
  return [...cells].sort();
}

// Taps the cell and, as soon as the board shows it filled, hides the page as a browser does when
// the player switches away: the visibility change, then no more animation frames (a headless
// browser hides no page of its own). { ms } from the tap to the hiding, or { missed }.
async function moveThenHide(page, [x, y], cell) {
  const box = await canvasBox(page);
  const p = toPage(box, x, y);
  const start = Date.now();
  await page.touchscreen.tap(p.x, p.y);
  while (!filledCells(JSON.parse(await dump(page))).includes(cell)) {
    if (Date.now() - start > 3000) return { missed: true };
    await page.waitForTimeout(20);
  }
  const ms = Date.now() - start;
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
    window.requestAnimationFrame = () => 0;
  });
  return { ms };
}

// The page's copy of the data directory reaches IndexedDB a moment after each save: waits until
// more write-backs than `after` have finished and none runs.
async function commits(page) {
  return page.evaluate(() => (window.Module && window.Module.tvStorage ? window.Module.tvStorage.commits : 0));
}

async function waitForWriteBack(page, what, after = 0) {
  try {
    await page.waitForFunction((n) => {
      const s = window.Module && window.Module.tvStorage;
      return s && s.mounted && !s.busy && s.commits > n;
    }, after, { timeout: 10000 });
  } catch {
    throw new Error(`${what}: nothing was written back to IndexedDB within 10 s`);
  }
}

// Both pictures decoded and compared by the browser itself: no PNG decoder of our own.
async function compare(browser, webPng, desktopPng) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(
      async ({ a, b, far }) => {
        const load = (src) =>
          new Promise((ok, fail) => {
            const img = new Image();
            img.onload = () => ok(img);
            img.onerror = () => fail(new Error('undecodable picture'));
            img.src = src;
          });
        const [ia, ib] = await Promise.all([load(a), load(b)]);
        if (ia.width !== ib.width || ia.height !== ib.height)
          return { size: `${ia.width}x${ia.height} against ${ib.width}x${ib.height}` };
        const pixels = (img) => {
          const c = document.createElement('canvas');
          c.width = img.width;
          c.height = img.height;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          return g.getImageData(0, 0, img.width, img.height).data;
        };
        const pa = pixels(ia);
        const pb = pixels(ib);
        let sum = 0;
        let farCount = 0;
        for (let i = 0; i < pa.length; i += 4) {
          let worst = 0;
          for (let k = 0; k < 3; k++) {
            const d = Math.abs(pa[i + k] - pb[i + k]);
            sum += d;
            if (d > worst) worst = d;
          }
          if (worst > far) farCount++;
        }
        const n = pa.length / 4;
        return { mean: sum / (n * 3), far: farCount / n };
      },
      {
        a: 'data:image/png;base64,' + fs.readFileSync(webPng).toString('base64'),
        b: 'data:image/png;base64,' + fs.readFileSync(desktopPng).toString('base64'),
        far: FAR,
      },
    );
  } finally {
    await page.close();
  }
}

function readScript() {
  return fs
    .readFileSync(SCRIPT, 'utf8')
    .split('\n')
    .map((text, i) => ({ text: text.trim(), number: i + 1 }))
    .filter((l) => l.text !== '');
}

// The desktop program plays the same script headless: its pictures are the reference.
// (Run without blocking: the ranking service it asks is this process's server.)
async function desktopPictures(o, dir, rankingUrl) {
  fs.rmSync(dir, { recursive: true, force: true }); // a first launch, whatever ran here before
  fs.mkdirSync(dir, { recursive: true });
  await promisify(execFile)(
    o.desktop,
    [
      '--headless', '--frame', `${DESIGN.width}x${DESIGN.height}`, '--data-dir', path.join(dir, 'data'),
      '--ranking-url', rankingUrl, '--resources', path.join(ROOT, 'Resources'),
      '--resources', o.resources, '--script', SCRIPT,
    ],
    { cwd: dir, env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } },
  );
}

// The HTTP probe page's server side: an answer, a status, a body past the cap, a server that
// accepts and never answers, and one whose answer begins and never ends.
const held = new Set();
const PROBE_ROUTES = {
  '/http-probe/answer': (req, res) => res.writeHead(200, { 'Content-Type': 'text/plain' }).end('42'),
  '/http-probe/status404': (req, res) => res.writeHead(404, { 'Content-Type': 'text/plain' }).end('no'),
  '/http-probe/big': (req, res) => res.writeHead(200, { 'Content-Type': 'text/plain' }).end('x'.repeat(100000)),
  '/http-probe/silent': (req, res) => held.add(res),
  '/http-probe/slowbody': (req, res) => {
    // nosniff: Chromium holds back a text answer's headers until it has sniffed 512 bytes.
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': '100', 'X-Content-Type-Options': 'nosniff' });
    res.write('0123456789');
    held.add(res);
  },
};

// What each case must end with: the desktop's contract, in the browser's transport.
const PROBE_CASES = [
  ['ok', (r) => r.ok && r.code === 200 && r.body === '42'],
  ['status', (r) => !r.ok && r.code === 404 && r.error === 'HTTP status 404'],
  ['big', (r) => !r.ok && r.error === 'response body larger than 65536 bytes; cut' && r.bytes <= 65536],
  ['crlf-header', (r) => !r.ok && r.error.startsWith('header refused') && r.ms < 500],
  ['bad-name', (r) => !r.ok && r.error.startsWith('header refused') && r.ms < 500],
  ['bad-address', (r) => !r.ok && r.error === 'not an http:// or https:// address'],
  // Connect time-out 1 s: the silent server holds lane 1 that long, not lane 2.
  ['silent', (r) => !r.ok && r.error.startsWith('Timeout was reached') && r.ms >= 900 && r.ms < 2500],
  ['behind', (r) => r.ok && r.ms >= 900],
  ['beside', (r) => r.ok && r.ms < 900],
  // Total time-out 3 s: an answer that began is cut then.
  ['slow-body', (r) => !r.ok && r.error.startsWith('Timeout was reached') && r.ms >= 2800 && r.ms < 5000],
  ['held', (r) => !r.ok && r.error.startsWith('Timeout was reached')],
  ['replacer', (r) => r.ok && r.body === '42'],
  ['after-destroy', (r) => r.ok && r.body === '42'],
];

async function httpProbe(browser, base) {
  const page = await browser.newPage();
  const results = new Map();
  let done = false;
  page.on('console', (m) => {
    const t = m.text();
    if (t.startsWith('HTTP-PROBE {')) {
      const r = JSON.parse(t.slice('HTTP-PROBE '.length));
      if (results.has(r.case)) results.set(`${r.case} (again)`, r);
      else results.set(r.case, r);
    } else if (t === 'HTTP-PROBE-DONE') done = true;
  });
  const failures = [];
  try {
    await page.goto(base + 'http/');
    const deadline = Date.now() + 30000;
    while (!done && Date.now() < deadline) await page.waitForTimeout(100);
    if (!done) failures.push('the HTTP probe did not finish within 30 s');
    for (const [name, check] of PROBE_CASES) {
      const r = results.get(name);
      if (!r) failures.push(`HTTP ${name}: no answer`);
      else if (!check(r)) failures.push(`HTTP ${name}: ${JSON.stringify(r)}`);
      results.delete(name);
    }
    // Neither the replaced question nor the request of the destroyed client may answer, nor any twice.
    for (const [name, r] of results) failures.push(`HTTP ${name}: answered, and must not be: ${JSON.stringify(r)}`);
    if (!failures.length) console.log(`web test: the HTTP transport's ${PROBE_CASES.length} cases end as on the desktop`);
  } finally {
    await page.close();
    for (const res of held) res.destroy();
    held.clear();
  }
  return failures;
}

async function play(o) {
  const out = o.out || fs.mkdtempSync(path.join(os.tmpdir(), 'tilvane-web-'));
  const desktopDir = path.join(out, 'desktop');
  const webDir = path.join(out, 'web');
  fs.mkdirSync(webDir, { recursive: true });
  // The ranking service beside the page (a page asks its own origin): a world count of 42 for
  // every question, each request kept. The desktop's pictures ask the same one.
  const asked = [];
  const routes = {
    '/service/grivlet_process2.php': (req, res, url) => {
      asked.push({ method: req.method, query: url.search });
      res.writeHead(200, { 'Content-Type': 'text/plain' }).end(url.searchParams.get('process') === 'select' ? '42' : '1');
    },
  };
  Object.assign(routes, PROBE_ROUTES);
  const server = await serve({ dir: o.web, port: 0, quiet: true, routes });
  const base = `http://127.0.0.1:${server.address().port}/`;
  await desktopPictures(o, desktopDir, base);
  const desktopAsked = asked.splice(0).map((a) => `${a.method} ${a.query.replace(/score=\d+/, 'score=N')}`);
  const browser = await launch();
  const failures = [];
  try {
    const { context, page, log } = await newPhonePage(browser);
    await page.goto(base);
    await waitFirstFrame(page, log, 'the game');
    const shots = [];
    for (const line of readScript()) {
      const where = `play5.txt:${line.number}`;
      const web = line.text.match(/^# web: until (.+)$/);
      if (web) {
        await until(page, web[1], where);
        continue;
      }
      const words = line.text.replace(/#.*/, '').trim().split(/\s+/).filter(Boolean);
      if (words.length === 0) continue;
      const [cmd, ...args] = words;
      if (cmd === 'wait') {
        await page.waitForTimeout(Number(args[0]) * 1000);
      } else if (cmd === 'tap') {
        await tapAt(page, Number(args[0]), Number(args[1]));
      } else if (cmd === 'shot') {
        const box = await canvasBox(page);
        const file = path.join(webDir, args[0]);
        await page.screenshot({ path: file, clip: box });
        shots.push(args[0]);
      } else if (cmd === 'dump') {
        fs.writeFileSync(path.join(webDir, args[0]), await dump(page));
      } else {
        throw new Error(`${where}: the browser round has no "${cmd}"`);
      }
    }
    console.log('web test: played stage 1 of 5x5 by touch to the success popup');
    // The world count came from the service and the solve went back to it once, in the same
    // requests as the desktop's (the score is the time taken, which differs).
    const queries = asked.map((a) => `${a.method} ${a.query.replace(/score=\d+/, 'score=N')}`);
    const reports = queries.filter((q) => q === 'GET ?process=update&gubun=04&type=0&stage=1&score=N').length;
    const shown = (await dump(page)).includes('WORLD 000042 broken');
    if (reports !== 1 || !shown || queries.join() !== desktopAsked.join())
      failures.push(`the ranking service: ${reports} report(s) of the solve, count shown ${shown}; ` +
        `requests: ${queries.join(', ') || 'none'}; the desktop's: ${desktopAsked.join(', ') || 'none'}`);
    else console.log(`web test: the ranking service was asked (count 42 shown) and told of the solve: ${queries.join(', ')}`);

    await waitForWriteBack(page, 'the solve');
    await page.reload();
    await waitFirstFrame(page, log, 'the game after a reload');
    await until(page, '"type":"IntroScene"', 'after the reload');
    await tapAt(page, 360, 426.7); // play
    await until(page, '"type":"MapScene"', 'the stage list after the reload');
    await page.waitForTimeout(1500);
    const list = JSON.parse(await dump(page));
    const cleared = [];
    const walk = (n) => {
      if (n.image === 'Image/map_thumb_frame.png') cleared.push(n.boundingBox);
      (n.children || []).forEach(walk);
    };
    walk(list);
    // Stage 1 sits top left, its thumbnail framed once cleared: exactly one frame, there.
    const first = cleared.length === 1 && Math.abs(cleared[0].x + cleared[0].width / 2 - 114) < 40 &&
      Math.abs(cleared[0].y + cleared[0].height / 2 - 944.5) < 40;
    if (!first) failures.push(`after the reload the stage list shows ${cleared.length} cleared stage(s) ` +
      `(${JSON.stringify(cleared)}), not stage 1 alone`);
    else console.log('web test: after a reload the stage list shows stage 1 cleared');
    await page.screenshot({ path: path.join(webDir, 'stage-list-after-reload.png'), clip: await canvasBox(page) });

    // A board left unfinished comes back as it was after the tab is killed (no hidden moment,
    // no unload: only the in-play save, half a second after a move, and its way into IndexedDB).
    await tapAt(page, 184, 944.5); // stage 2, the current one
    await until(page, '"type":"GameScene"', 'stage 2');
    await page.waitForTimeout(1500);
    for (const [x, y] of [[279.15, 820.52], [370.05, 729.62], [460.95, 638.72]]) {
      await tapAt(page, x, y);
      await page.waitForTimeout(300);
    }
    await page.waitForTimeout(1200);
    const before = filledCells(JSON.parse(await dump(page)));
    await waitForWriteBack(page, 'three moves on stage 2');
    await page.goto('chrome://crash').catch(() => {});
    const again = await context.newPage();
    again.on('console', (m) => log.push(m.text()));
    await again.goto(base);
    await waitFirstFrame(again, log, 'the game after the tab was killed');
    await until(again, '"type":"IntroScene"', 'after the tab was killed');
    await tapAt(again, 360, 426.7); // play: straight back to the unfinished board
    await until(again, '"type":"GameScene"', 'after the tab was killed, the play button going back to the unfinished board');
    await again.waitForTimeout(1500);
    await tapAt(again, 360, 640); // the first board of a launch opens under the how-to: touch to start
    await again.waitForTimeout(1000);
    await again.screenshot({ path: path.join(webDir, 'board-after-kill.png'), clip: await canvasBox(again) });
    const after = filledCells(JSON.parse(await dump(again)));
    const filled = before.length;
    if (filled < 3) failures.push(`three taps on stage 2 filled ${filled} cells`);
    else if (JSON.stringify(before) !== JSON.stringify(after))
      failures.push(`the board of stage 2 came back otherwise after the tab was killed:\n    before ${before.join(' ')}\n    after  ${after.join(' ')}`);
    else console.log(`web test: an unfinished board (${filled} filled cells) came back as it was after the tab was killed`);

    // The page hidden right after a move, before the in-play save's half second: the hidden
    // moment alone must carry the move into IndexedDB before the tab dies.
    const saved = await commits(again);
    const moved = await moveThenHide(again, [551.85, 547.82], '3,3');
    if (moved.missed) {
      failures.push(`the move on cell 3,3 of stage 2 never showed on the board`);
    } else {
      await waitForWriteBack(again, 'a move, then the page hidden', saved);
      await again.goto('chrome://crash').catch(() => {});
      const third = await context.newPage();
      third.on('console', (m) => log.push(m.text()));
      await third.goto(base);
      await waitFirstFrame(third, log, 'the game after the hidden tab was killed');
      await until(third, '"type":"IntroScene"', 'after the hidden tab was killed');
      await tapAt(third, 360, 426.7);
      await until(third, '"type":"GameScene"', 'after the hidden tab was killed, the play button going back to the board');
      await third.waitForTimeout(1500);
      await tapAt(third, 360, 640);
      await third.waitForTimeout(1000);
      const kept = filledCells(JSON.parse(await dump(third)));
      const how = `hidden ${moved.ms.toFixed(0)} ms after the move`;
      if (!kept.includes('3,3'))
        failures.push(`a move made just before the page was hidden (${how}) was lost when the tab was killed: ${kept.join(' ')}`);
      else if (moved.ms >= 450)
        console.log(`web test: the move came back, but the page was only ${how}: the in-play save may have carried it`);
      else console.log(`web test: a move made just before the page was hidden (${how}) came back after the tab was killed`);
    }

    for (const name of shots) {
      const r = await compare(browser, path.join(webDir, name), path.join(desktopDir, name));
      if (r.size) {
        failures.push(`${name}: the browser's picture is ${r.size} (the desktop's)`);
        continue;
      }
      const ok = r.far <= MAX_FAR && r.mean <= MAX_MEAN;
      const text = `${name}: ${(r.far * 100).toFixed(2)}% of pixels differ by more than ${FAR}, ` +
        `mean difference ${r.mean.toFixed(2)} (allowed ${MAX_FAR * 100}% and ${MAX_MEAN})`;
      console.log(`web test: ${text}`);
      if (!ok) failures.push(text);
    }
    if (failures.length) {
      console.log(`  page said:\n    ${log.slice(-40).join('\n    ')}`);
    }
    failures.push(...(await httpProbe(browser, base)));
  } finally {
    await browser.close();
    server.close();
  }
  if (failures.length) {
    console.error(`web test FAILED (pictures in ${out}):\n  ${failures.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`web test: passed (pictures in ${out})`);
  if (!o.out) fs.rmSync(out, { recursive: true, force: true });
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function sizes(dir) {
  const out = { raw: 0, gzip: 0, files: [] };
  for (const name of fs.readdirSync(dir)) {
    if (!/^index\.(html|js|wasm|data)$/.test(name)) continue;
    const bytes = fs.readFileSync(path.join(dir, name));
    const gz = zlib.gzipSync(bytes, { level: 6 }).length;
    out.raw += bytes.length;
    out.gzip += gz;
    out.files.push(`${name} ${bytes.length} B (gzip ${gz} B)`);
  }
  return out;
}

async function measure(o) {
  const server = await serve({ dir: o.web, port: 0, quiet: true });
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  try {
    for (const [what, url, dir] of [
      ['empty page', base + 'empty/', path.join(o.web, 'empty')],
      ['game page', base, o.web],
    ]) {
      const times = [];
      for (let i = 0; i < o.runs; i++) {
        // A fresh profile each time: nothing cached, nothing stored.
        const { context, page, log } = await newPhonePage(browser);
        if (o.throttle) {
          const cdp = await context.newCDPSession(page);
          const bytes = (o.throttle.mbit * 1e6) / 8;
          await cdp.send('Network.emulateNetworkConditions', {
            offline: false, latency: o.throttle.ms, downloadThroughput: bytes, uploadThroughput: bytes,
          });
        }
        await page.goto(url);
        times.push((await waitFirstFrame(page, log, what)).frame);
        await context.close();
      }
      const s = sizes(dir);
      const net = o.throttle ? ` over ${o.throttle.mbit} Mbit/s with ${o.throttle.ms} ms latency` : '';
      console.log(`${what}: first frame ${median(times).toFixed(0)} ms after navigation${net} (median of ${o.runs}: ` +
        `${times.map((t) => t.toFixed(0)).join(', ')}); transfer ${s.raw} B, gzip ${s.gzip} B`);
      for (const f of s.files) console.log(`  ${f}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

const o = parseArgs(process.argv.slice(2));
(o.measure ? measure(o) : play(o)).catch((e) => {
  console.error(`web test FAILED: ${e.message}`);
  process.exit(1);
});

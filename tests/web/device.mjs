// The web backend's render device against the desktop's: the device scenes (tests/render/scenes)
// drawn by WebGL in headless Chromium and by SDL's software renderer must give the same pixels,
// but for the edges of turned shapes, where two rasterisers may each take a pixel the other
// leaves. Catches a wrong blend equation, alpha lost in a render target, a target or the frame
// read upside down, a clip that is not reset or not kept.
//   node tests/web/device.mjs [--web build-web] [--dump build/tests/render/device_scenes_dump]
// DEVICE_SCENES_JSON=FILE also writes the page's frames there, to look at.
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
// A pixel is off when some colour channel differs by more than NEAR (blending rounds on either
// side); a scene passes when its off pixels are no larger a share than its edgeShare (the edges
// of turned shapes; none for what lies on the pixel grid).
const NEAR = 3;

function args(argv) {
  const o = { web: path.join(ROOT, 'build-web'), dump: path.join(ROOT, 'build/tests/render/device_scenes_dump') };
  for (let i = 2; i < argv.length; ++i) {
    if (argv[i] === '--web') o.web = path.resolve(argv[++i]);
    else if (argv[i] === '--dump') o.dump = path.resolve(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return o;
}

// RGBA rows of an 8-bit RGB or RGBA PNG without interlacing (what the desktop's savePng writes).
function decodePng(file) {
  const b = fs.readFileSync(file);
  let p = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (p < b.length) {
    const length = b.readUInt32BE(p), tag = b.toString('ascii', p + 4, p + 8), data = b.subarray(p + 8, p + 8 + length);
    if (tag === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      type = data[9];
      if (data[8] !== 8 || data[12] !== 0) throw new Error(`${file}: not an 8-bit non-interlaced PNG`);
    } else if (tag === 'IDAT') idat.push(data);
    p += 12 + length;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  if (!bpp) throw new Error(`${file}: colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(width * height * 4), stride = width * bpp;
  let previous = Buffer.alloc(stride), q = 0;
  for (let y = 0; y < height; ++y) {
    const filter = raw[q++], line = Buffer.from(raw.subarray(q, q + stride));
    q += stride;
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, up = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const e = a + up - c, pa = Math.abs(e - a), pb = Math.abs(e - up), pc = Math.abs(e - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) out[(y * width + x) * 4 + k] = line[x * bpp + k];
      out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255;
    }
    previous = line;
  }
  return { width, height, rgba: out };
}

async function main() {
  const o = args(process.argv);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tilvane-device-'));
  await promisify(execFile)(o.dump, [dir], { env: { ...process.env, SDL_VIDEODRIVER: 'dummy' } });
  const server = await serve({ dir: o.web, port: 0, quiet: true });
  const browser = await chromium.launch({
    executablePath: process.env.TILVANE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  let failures = 0;
  try {
    const page = await browser.newPage();
    page.on('console', (m) => console.log(`page: ${m.text()}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/device/index.html`);
    await page.waitForFunction(() => window.deviceScenesDone !== undefined, null, { timeout: 60000 });
    const done = await page.evaluate(() => window.deviceScenesDone);
    if (done !== 'ok') throw new Error(`the scenes' page: ${done}`);
    const scenes = await page.evaluate(() => window.deviceScenes);
    if (process.env.DEVICE_SCENES_JSON) fs.writeFileSync(process.env.DEVICE_SCENES_JSON, JSON.stringify(scenes));
    const names = fs.readdirSync(dir).filter((f) => f.endsWith('.png')).map((f) => f.slice(0, -4)).sort();
    if (names.length === 0 || names.length !== Object.keys(scenes).length)
      throw new Error(`the desktop drew ${names.length} scenes, the page ${Object.keys(scenes).length}`);
    for (const name of names) {
      const desk = decodePng(path.join(dir, `${name}.png`)), web = scenes[name];
      if (!web || web.error || web.width !== desk.width || web.height !== desk.height) {
        console.log(`device test: ${name}: the page's frame is missing, failed or of another size`);
        ++failures;
        continue;
      }
      let off = 0, worst = 0, at = '';
      for (let i = 0; i < desk.width * desk.height; ++i) {
        let d = 0;
        for (let k = 0; k < 3; ++k) d = Math.max(d, Math.abs(desk.rgba[i * 4 + k] - web.rgba[i * 4 + k]));
        if (d > NEAR) ++off;
        if (d > worst) {
          worst = d;
          at = `(${i % desk.width}, ${Math.floor(i / desk.width)}) desktop ${[...desk.rgba.subarray(i * 4, i * 4 + 3)]} web ${web.rgba.slice(i * 4, i * 4 + 3)}`;
        }
      }
      const share = off / (desk.width * desk.height);
      const ok = share <= web.edgeShare;
      if (!ok) ++failures;
      console.log(`device test: ${name}: ${(100 * share).toFixed(2)}% of pixels off by more than ${NEAR} ` +
                  `(allowed ${(100 * web.edgeShare).toFixed(1)}%), the largest difference ${worst}${worst ? ' at ' + at : ''}${ok ? '' : ': FAILED'}`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (failures) {
    console.log(`device test: ${failures} scene(s) failed`);
    process.exit(1);
  }
  console.log('device test: passed');
}

main().catch((e) => {
  console.log(`device test: ${e.message}`);
  process.exit(1);
});

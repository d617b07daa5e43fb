// The game's busy frames in the browser against the desktop build, in the
// same run: the committed replay (title, a whole game, game over) played on
// the virtual clock, flat out, by build/wumblez --headless and by the game's
// page in headless Chromium. Prints both programs' frames per second and
// median frame time, their ratio (goal: the browser at least half the
// desktop's), the time from opening the page to the first frame shown (goal:
// under 1 s) and what the page downloads for the game, raw and gzip-compressed
// (goal: under 2 MB compressed). Each run says which pixel loops and how many
// drawing threads it used. Besides each side's own choice, both sides run the
// SSE2 loops on one drawing thread (the same work on both), and the page its
// scalar loops (what its SIMD path gains). The machine is shared and
// wall-clock figures move with its load: the runs go round ROUNDS times
// (default 3), one of each in turn, and the best of each is compared; the
// load average is printed with the figures.
//
//   make bench-web      (or: node web_bench.mjs with WEB_BUILD_DIR, SOURCE_DIR, NATIVE_PROGRAM)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { BUILD, SOURCE, launch, open, serve, waitFor } from './harness.mjs';

const REPLAY = path.join(SOURCE, 'tests/game/data/game.replay');
const FRAMES = 1762;

function figures(lines) {
  const text = lines.join('\n');
  const fps = Number((/frames per second: ([\d.]+)/.exec(text) || [])[1]);
  const median = Number((/frame time median: ([\d.]+)/.exec(text) || [])[1]);
  const graphics = /graphics: (\S+) pixel loops, drawing threads: (\d+)/.exec(text);
  if (!fps || !graphics) throw new Error('no figures in the output:\n' + text);
  return { fps, median, path: graphics[1], threads: Number(graphics[2]) };
}

// simd, workers: the pixel loops and drawing threads to force, or '' for the
// program's own choice.
function desktop(simd, workers) {
  const env = { ...process.env };
  delete env.WUMBLEZ_GE_SIMD;
  delete env.WUMBLEZ_GE_WORKERS;
  if (simd) env.WUMBLEZ_GE_SIMD = simd;
  if (workers) env.WUMBLEZ_GE_WORKERS = workers;
  const run = spawnSync(process.env.NATIVE_PROGRAM,
                        ['--headless', '--replay', REPLAY, '--frames', String(FRAMES), '--stats'],
                        { encoding: 'utf8', env });
  if (run.status !== 0) throw new Error('the desktop program failed: ' + run.stderr);
  return figures(run.stdout.split('\n'));
}

async function browserRun(browser, url, simd, workers) {
  fs.mkdirSync(path.join(BUILD, 'test-data'), { recursive: true });
  fs.copyFileSync(REPLAY, path.join(BUILD, 'test-data/game.replay'));
  const page = await open(browser, `${url}wumblez.html?replay=test-data/game.replay&frames=${FRAMES}&stats` +
                                   (simd ? `&simd=${simd}` : '') + (workers ? `&workers=${workers}` : ''));
  await waitFor(page, () => window.wumblezPage.state === 'ended', 300000, 'the end of the replay');
  const result = figures(await page.evaluate(() => window.wumblezPage.output));
  await page.close();
  return result;
}

async function startUp(browser, url) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage();
    const start = Date.now();
    await page.goto(url + 'wumblez.html');
    await waitFor(page, () => window.wumblezPage.framesDrawn > 0, 20000, 'the title screen');
    times.push(Date.now() - start);
    await page.close();
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function download() {
  const files = ['wumblez.html', 'page.js', 'page.css', 'wumblez.js', 'wumblez.worker.js', 'wumblez.wasm',
                 'wumblez.data', 'wumblez.data.js', 'audio_worklet.js'];
  let raw = 0, gzip = 0;
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(BUILD, f));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

const server = await serve(BUILD);
const browser = await launch();
try {
  const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
  const loadBefore = load();
  const rounds = Number(process.env.ROUNDS || 3);
  const runs = {
    desktop: () => desktop('', ''), browser: () => browserRun(browser, server.url, '', ''),
    desktopSse2One: () => desktop('sse2', '1'), browserSse2One: () => browserRun(browser, server.url, 'sse2', '1'),
    browserScalar: () => browserRun(browser, server.url, 'scalar', ''),
  };
  const best = {}, all = {};
  for (let round = 0; round < rounds; round++) {
    for (const [name, run] of Object.entries(runs)) {
      const r = await run();
      (all[name] = all[name] || []).push(r.fps.toFixed(0));
      if (!best[name] || r.fps > best[name].fps) best[name] = r;
    }
  }
  const ours = best.desktop, web = best.browser;
  const ratio = web.fps / ours.fps;
  const startMs = await startUp(browser, server.url);
  const size = download();
  const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
  const line = (who, r) => `  ${who}: ${r.fps.toFixed(0)} fps (median ${r.median.toFixed(2)} ms; ` +
                           `${r.path} pixel loops, ${r.threads} drawing threads)`;
  console.log(`replay of ${FRAMES} frames, virtual clock, flat out; load average ${loadBefore} (1, 5, 15 min)`);
  console.log(`best of ${rounds} runs each (every run: ${Object.entries(all).map(([k, v]) => k + ' ' + v.join('/')).join(', ')})`);
  console.log(line('desktop', ours));
  console.log(line('browser', web));
  console.log(`  browser / desktop: ${ratio.toFixed(2)}  goal >= 0.5: ${ratio >= 0.5 ? 'met' : 'NOT met'}`);
  console.log(line('desktop, forced', best.desktopSse2One));
  console.log(line('browser, forced', best.browserSse2One));
  console.log(`  browser / desktop, the same loops and threads: ${(best.browserSse2One.fps / best.desktopSse2One.fps).toFixed(2)}`);
  console.log(line('browser, forced', best.browserScalar));
  console.log(`  browser SIMD / scalar: ${(web.fps / best.browserScalar.fps).toFixed(2)}`);
  console.log(`start-up, page opened to first frame (median of 5): ${startMs} ms  goal < 1000 ms: ${startMs < 1000 ? 'met' : 'NOT met'}`);
  console.log(`game download: ${mb(size.raw)} raw, ${mb(size.gzip)} gzip  goal < 2 MB compressed: ${size.gzip < 2e6 ? 'met' : 'NOT met'}`);
  console.log(`load average after: ${load()}`);
} finally {
  await browser.close();
  server.stop();
}

// The game's busy frames in the browser against the desktop build, in the
// same run: the committed replay (title, a whole game, game over) played on
// the virtual clock, flat out, by build/wumblez --headless and by the game's
// page in headless Chromium. Prints both programs' frames per second and
// median frame time, their ratio (goal: the browser at least half the
// desktop's), the time from opening the page to the first frame shown (goal:
// under 1 s) and what the page downloads for the game, raw and gzip-compressed
// (goal: under 2 MB compressed).
//
//   make bench-web      (or: node web_bench.mjs with WEB_BUILD_DIR, SOURCE_DIR, NATIVE_PROGRAM)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { BUILD, SOURCE, launch, open, serve, waitFor } from './harness.mjs';

const REPLAY = path.join(SOURCE, 'tests/game/data/game.replay');
const FRAMES = 1762;

function figures(lines) {
  const text = lines.join('\n');
  const fps = Number((/frames per second: ([\d.]+)/.exec(text) || [])[1]);
  const median = Number((/frame time median: ([\d.]+)/.exec(text) || [])[1]);
  if (!fps) throw new Error('no figures in the output:\n' + text);
  return { fps, median };
}

function desktop() {
  const run = spawnSync(process.env.NATIVE_PROGRAM,
                        ['--headless', '--replay', REPLAY, '--frames', String(FRAMES), '--stats'],
                        { encoding: 'utf8' });
  if (run.status !== 0) throw new Error('the desktop program failed: ' + run.stderr);
  return figures(run.stdout.split('\n'));
}

async function browserRun(browser, url) {
  fs.mkdirSync(path.join(BUILD, 'test-data'), { recursive: true });
  fs.copyFileSync(REPLAY, path.join(BUILD, 'test-data/game.replay'));
  const page = await open(browser, `${url}wumblez.html?replay=test-data/game.replay&frames=${FRAMES}&stats`);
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
  const ours = desktop();
  const web = await browserRun(browser, server.url);
  const ratio = web.fps / ours.fps;
  const startMs = await startUp(browser, server.url);
  const size = download();
  const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
  console.log(`replay of ${FRAMES} frames, virtual clock, flat out`);
  console.log(`  desktop: ${ours.fps.toFixed(0)} fps (median ${ours.median.toFixed(2)} ms)`);
  console.log(`  browser: ${web.fps.toFixed(0)} fps (median ${web.median.toFixed(2)} ms)`);
  console.log(`  browser / desktop: ${ratio.toFixed(2)}  goal >= 0.5: ${ratio >= 0.5 ? 'met' : 'NOT met'}`);
  console.log(`start-up, page opened to first frame (median of 5): ${startMs} ms  goal < 1000 ms: ${startMs < 1000 ? 'met' : 'NOT met'}`);
  console.log(`game download: ${mb(size.raw)} raw, ${mb(size.gzip)} gzip  goal < 2 MB compressed: ${size.gzip < 2e6 ? 'met' : 'NOT met'}`);
} finally {
  await browser.close();
  server.stop();
}

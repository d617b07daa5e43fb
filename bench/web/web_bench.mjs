// The browser against the desktop build, in the same run, two ways.
//
// The busy-frame benchmark: bench/render's scenes drawn by our graphics
// processor alone, by the desktop's render_bench --only ours and by its page
// (render_bench.html) in headless Chromium, the same frames timed the same
// way. Prints each scene's frames per second on both sides and their ratio
// (goal: the browser at least half the desktop's on the busy scene), first
// with each side's own choice of pixel loops and drawing threads, then with
// both forced to the SSE2 loops (wasm SIMD in the browser) on one thread.
//
// The whole game: the committed replay (title, a whole game, game over)
// played on the virtual clock, flat out, by build/wumblez --headless and by
// the game's page. Prints both programs' frames per second and median frame
// time, their ratio, the time from opening the page to the first frame shown
// (goal: under 1 s) and what the page downloads for the game, raw and
// gzip-compressed (goal: under 2 MB compressed). Besides each side's own
// choice, both sides run the SSE2 loops on one drawing thread, and the page
// its scalar loops (what its SIMD path gains). The single-threaded program
// (the page served without isolation headers) plays the same replay on the
// same loops (goal: at least 0.45 of the desktop's one-thread figure), and
// its start-up is timed too, on a first visit and on a second one served by
// the service worker's cache (goal: under 300 ms), and its sound's underruns
// are counted over a 60 s live game (goal: none).
//
// Each run says which pixel loops and how many drawing threads it used. The
// machine is shared and wall-clock figures move with its load: the runs go
// round ROUNDS times (default 3; the scenes' shorter runs SCENE_ROUNDS times,
// default 5), one of each in turn, and the best of each is compared; the load
// average is printed with the figures.
//
//   make bench-web      (or: node web_bench.mjs with WEB_BUILD_DIR, SOURCE_DIR,
//                        NATIVE_PROGRAM and NATIVE_RENDER_BENCH)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { BUILD, SOURCE, launch, open, serve, waitFor } from './harness.mjs';

const REPLAY = path.join(SOURCE, 'tests/game/data/game.replay');
const FRAMES = 1762;
const SCENE_FRAMES = Number(process.env.SCENE_FRAMES || 300);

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

async function browserRun(browser, url, simd, workers, threaded = true) {
  fs.mkdirSync(path.join(BUILD, 'test-data'), { recursive: true });
  fs.copyFileSync(REPLAY, path.join(BUILD, 'test-data/game.replay'));
  const page = await open(browser, `${url}wumblez.html?replay=test-data/game.replay&frames=${FRAMES}&stats` +
                                   (simd ? `&simd=${simd}` : '') + (workers ? `&workers=${workers}` : ''));
  await waitFor(page, () => window.wumblezPage.state === 'ended', 300000, 'the end of the replay');
  if (await page.evaluate(() => window.wumblezPage.threaded) !== threaded)
    throw new Error('the page did not run the ' + (threaded ? 'threaded' : 'single-threaded') + ' program');
  const result = figures(await page.evaluate(() => window.wumblezPage.output));
  await page.close();
  return result;
}

// A run of the busy-frame benchmark's scenes: { scene: { fps, median, path,
// threads } } from lines such as
//   busy: ours 4321 fps (median 0.231 ms, p99 0.402 ms; sse2, 1 threads)
function sceneFigures(lines) {
  const scenes = {};
  for (const line of lines) {
    const m = /^(\w+): ours (\d+) fps \(median ([\d.]+) ms, p99 [\d.]+ ms; (\w+), (\d+) threads\)/.exec(line);
    if (m) scenes[m[1]] = { fps: Number(m[2]), median: Number(m[3]), path: m[4], threads: Number(m[5]) };
  }
  if (!scenes.busy) throw new Error('no busy scene in the output:\n' + lines.join('\n'));
  return scenes;
}

function desktopScenes(simd, workers) {
  const env = { ...process.env };
  delete env.WUMBLEZ_GE_SIMD;
  delete env.WUMBLEZ_GE_WORKERS;
  if (simd) env.WUMBLEZ_GE_SIMD = simd;
  const run = spawnSync(process.env.NATIVE_RENDER_BENCH,
                        ['--only', 'ours', '--frames', String(SCENE_FRAMES), ...(workers ? ['--workers', workers] : [])],
                        { encoding: 'utf8', env });
  if (run.status !== 0) throw new Error('the desktop benchmark failed: ' + run.stderr);
  return sceneFigures(run.stdout.split('\n'));
}

async function browserScenes(browser, url, simd, workers) {
  const page = await open(browser, `${url}render_bench.html?frames=${SCENE_FRAMES}` +
                                   (simd ? `&simd=${simd}` : '') + (workers ? `&workers=${workers}` : ''));
  await page.waitForFunction(() => window.benchPage && window.benchPage.state === 'ended',
                             { timeout: 300000, polling: 100 });
  const { output, exitStatus } = await page.evaluate(() => window.benchPage);
  await page.close();
  if (exitStatus !== 0) throw new Error('the benchmark page failed:\n' + output.join('\n'));
  return sceneFigures(output);
}

// The single-threaded program's sound in a 60 s live game (the autopilot
// plays, at the real clock's pace): the worklet's underruns, from &stats
// (goal: 0).
async function underruns(browser, url) {
  const page = await open(browser, `${url}wumblez.html?autoplay&frames=3600&stats`);
  await waitFor(page, () => window.wumblezPage.framesDrawn > 0, 20000, 'the title screen');
  await page.keyboard.press('KeyO');  // a key starts the sound; Circle does nothing on the title
  await waitFor(page, () => window.wumblezPage.state === 'ended', 120000, 'the end of the 60 s game');
  const output = (await page.evaluate(() => window.wumblezPage.output)).join('\n');
  const sound = await page.evaluate(() => window.wumblezPage.soundRunning === true);
  await page.close();
  const m = /audio underruns: (\d+)/.exec(output);
  if (!m || !sound) throw new Error('no sound or no underrun count in the output:\n' + output);
  return Number(m[1]);
}

// The medians of 5 first visits (each in a new browser context: no cache, no
// service worker) and of the second visit of each, once the service worker
// keeps the files.
async function startUp(browser, url) {
  const first = [], second = [];
  const visit = async (context, times) => {
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(url + 'wumblez.html');
    await waitFor(page, () => window.wumblezPage.framesDrawn > 0, 20000, 'the title screen');
    times.push(Date.now() - start);
    return page;
  };
  for (let i = 0; i < 5; i++) {
    const context = await browser.createBrowserContext();
    const page = await visit(context, first);
    await waitFor(page, () => window.wumblezPage.offlineReady === true, 20000, 'the files kept for offline use');
    await page.close();
    await (await visit(context, second)).close();
    await context.close().catch(() => {});  // gone with its last page in some Chromium versions
  }
  const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
  return { first: median(first), second: median(second) };
}

function download(threaded) {
  const programs = threaded ? ['wumblez.js', 'wumblez.worker.js', 'wumblez.wasm'] : ['wumblez-st.js', 'wumblez-st.wasm'];
  const files = ['wumblez.html', 'page.js', 'page.css', ...programs,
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
const plainServer = await serve(BUILD, { plain: true });
const browser = await launch();
try {
  const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
  const rounds = Number(process.env.ROUNDS || 3);
  // A run of the scenes takes a second or two a side: more rounds fit.
  const sceneRounds = Number(process.env.SCENE_ROUNDS || 5);
  const runs = {
    desktop: () => desktop('', ''), browser: () => browserRun(browser, server.url, '', ''),
    desktopSse2One: () => desktop('sse2', '1'), browserSse2One: () => browserRun(browser, server.url, 'sse2', '1'),
    browserScalar: () => browserRun(browser, server.url, 'scalar', ''),
    singleSse2: () => browserRun(browser, plainServer.url, 'sse2', '1', false),
  };
  // The scenes: the best frame rate of each scene over the rounds.
  const sceneRuns = {
    desktop: () => desktopScenes('', ''), browser: () => browserScenes(browser, server.url, '', ''),
    desktopSse2One: () => desktopScenes('sse2', '1'), browserSse2One: () => browserScenes(browser, server.url, 'sse2', '1'),
  };
  const sceneLoad = load();
  const bestScenes = {};
  for (let round = 0; round < sceneRounds; round++) {
    for (const [name, run] of Object.entries(sceneRuns)) {
      const scenes = await run();
      const kept = bestScenes[name] = bestScenes[name] || {};
      for (const [scene, r] of Object.entries(scenes)) {
        if (!kept[scene] || r.fps > kept[scene].fps) kept[scene] = r;
      }
    }
  }
  const sceneTable = (what, desk, web) => {
    const b = desk.busy, w = web.busy;
    console.log(`  ${what}: desktop ${b.path} pixel loops, ${b.threads} drawing threads; ` +
                `browser ${w.path}, ${w.threads}`);
    console.log('    ' + ['scene', 'desktop fps', 'browser fps', 'browser/desktop'].map((h) => h.padStart(17)).join(''));
    for (const scene of Object.keys(desk)) {
      const d = desk[scene].fps, br = web[scene] ? web[scene].fps : NaN;
      console.log('    ' + [scene, d.toFixed(0), br.toFixed(0), (br / d).toFixed(2)].map((c) => c.padStart(17)).join(''));
    }
    return w.fps / b.fps;
  };
  console.log(`busy-frame benchmark, ${SCENE_FRAMES} frames a scene after a warm-up (60 frames, at least 0.5 s), our renderer alone, ` +
              `best of ${sceneRounds} runs; load average ${sceneLoad} (1, 5, 15 min)`);
  const busyRatio = sceneTable('each side\'s own choice', bestScenes.desktop, bestScenes.browser);
  console.log(`  busy, browser / desktop: ${busyRatio.toFixed(2)}  goal >= 0.5: ${busyRatio >= 0.5 ? 'met' : 'NOT met'}`);
  const busyForced = sceneTable('the same loops and threads', bestScenes.desktopSse2One, bestScenes.browserSse2One);
  console.log(`  busy, browser / desktop, the same loops and threads: ${busyForced.toFixed(2)}`);
  console.log('');

  const gameLoad = load();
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
  const start = await startUp(browser, server.url);
  const startSingle = await startUp(browser, plainServer.url);
  const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
  const line = (who, r) => `  ${who}: ${r.fps.toFixed(0)} fps (median ${r.median.toFixed(2)} ms; ` +
                           `${r.path} pixel loops, ${r.threads} drawing threads)`;
  console.log(`whole game: replay of ${FRAMES} frames, virtual clock, flat out; load average ${gameLoad} (1, 5, 15 min)`);
  console.log(`best of ${rounds} runs each (every run: ${Object.entries(all).map(([k, v]) => k + ' ' + v.join('/')).join(', ')})`);
  console.log(line('desktop', ours));
  console.log(line('browser', web));
  console.log(`  browser / desktop: ${ratio.toFixed(2)}  goal >= 0.5: ${ratio >= 0.5 ? 'met' : 'NOT met'}`);
  console.log(line('desktop, forced', best.desktopSse2One));
  console.log(line('browser, forced', best.browserSse2One));
  console.log(`  browser / desktop, the same loops and threads: ${(best.browserSse2One.fps / best.desktopSse2One.fps).toFixed(2)}`);
  console.log(line('browser, forced', best.browserScalar));
  console.log(`  browser SIMD / scalar: ${(web.fps / best.browserScalar.fps).toFixed(2)}`);
  console.log(line('single-threaded browser, forced', best.singleSse2));
  const single = best.singleSse2.fps / best.desktopSse2One.fps;
  console.log(`  single-threaded browser / desktop, the same loops on one thread: ${single.toFixed(2)}  ` +
              `goal >= 0.45: ${single >= 0.45 ? 'met' : 'NOT met'}`);
  const lost = await underruns(browser, plainServer.url);
  console.log(`single-threaded program: audio underruns in a 60 s live game: ${lost}  goal 0: ${lost === 0 ? 'met' : 'NOT met'}`);
  for (const [who, times, threaded] of [['threaded', start, true], ['single-threaded', startSingle, false]]) {
    const size = download(threaded);
    console.log(`${who} program: start-up, page opened to first frame (median of 5): first visit ${times.first} ms  ` +
                `goal < 1000 ms: ${times.first < 1000 ? 'met' : 'NOT met'}; second visit (service worker) ` +
                `${times.second} ms  goal < 300 ms: ${times.second < 300 ? 'met' : 'NOT met'}`);
    console.log(`${who} program: game download: ${mb(size.raw)} raw, ${mb(size.gzip)} gzip  ` +
                `goal < 2 MB compressed: ${size.gzip < 2e6 ? 'met' : 'NOT met'}`);
  }
  console.log(`load average after: ${load()}`);
} finally {
  await browser.close();
  server.stop();
  plainServer.stop();
}

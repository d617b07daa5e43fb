// The web build in headless Chromium: the committed whole-game replay gives
// the desktop's golden pictures and score, the high score survives a reload,
// a key starts a game, a hidden tab suspends the game, every example draws,
// and a file that does not arrive is said on the page. The cases named
// plain-* run the same served without the cross-origin isolation headers,
// where the pages run their single-threaded programs.
//
//   node web_test.mjs CASE     (WEB_BUILD_DIR and SOURCE_DIR set; ctest does it)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  BUILD, SOURCE, canvasPixels, differingPixels, open, readPageFile, readPng, runCase, waitFor,
  writePng, WIDTH, HEIGHT,
} from './harness.mjs';

// The replay's game as the desktop's whole-game test plays it
// (tests/game/wholegame_test.cpp): its score, its last frame, and the frames
// after which the golden pictures are shown.
const REPLAY_SCORE = 525;
const REPLAY_FRAMES = 1762;
const GOLDEN_SHOTS = [
  ['title.png', 31], ['playing.png', 541], ['gameover.png', 1651], ['restart.png', 1702],
  ['title_best.png', 1713],
];
const GOLDEN = path.join(SOURCE, 'tests/game/data/golden');
const FAILURES = path.join(BUILD, 'test-failures');

const EXAMPLES = fs.readdirSync(BUILD).filter((f) => /^example_.*\.html$/.test(f));

function replayAddress(url, folder, pageName) {
  // The replay is served from the pages' folder, beside the pages.
  fs.mkdirSync(path.join(folder, 'test-data'), { recursive: true });
  fs.copyFileSync(path.join(SOURCE, 'tests/game/data/game.replay'), path.join(folder, 'test-data/game.replay'));
  const shots = GOLDEN_SHOTS.map(([name, frame]) => `&shot=${frame}:${name}`).join('');
  return `${url}${pageName}?replay=test-data/game.replay&frames=${REPLAY_FRAMES}${shots}`;
}

// The page runs the program its serving allows: threaded where it is
// isolated, single-threaded where not.
async function expectProgram(page, threaded) {
  const chosen = await page.evaluate(() => window.wumblezPage.threaded);
  if (chosen !== threaded) {
    throw new Error(`the page runs the ${chosen ? 'threaded' : 'single-threaded'} program, ` +
                    `not the ${threaded ? 'threaded' : 'single-threaded'} one`);
  }
}

async function playReplay(browser, url, threaded, folder = BUILD, pageName = 'wumblez.html') {
  const page = await open(browser, replayAddress(url, folder, pageName));
  await expectProgram(page, threaded);
  await waitFor(page, () => window.wumblezPage.state === 'ended', 240000, 'the end of the replay');
  const exitStatus = await page.evaluate(() => window.wumblezPage.exitStatus);
  if (exitStatus !== 0) throw new Error('the program ended with status ' + exitStatus);
  return page;
}

function expectSame(name, actual, expected) {
  const differ = differingPixels(actual, expected);
  if (differ === 0) return;
  writePng(path.join(FAILURES, name + '.actual.png'), actual);
  throw new Error(`${name}: ${differ} pixels differ from ${expected.source}; the page's picture is ` +
                  path.join(FAILURES, name + '.actual.png'));
}

function golden(name) {
  const picture = readPng(fs.readFileSync(path.join(GOLDEN, name)));
  picture.source = path.join(GOLDEN, name);
  return picture;
}

// Distinct colours of an RGBA picture, up to a few.
function colours(picture) {
  const seen = new Set();
  for (let i = 0; i < picture.length && seen.size < 8; i += 4) seen.add(picture.readUInt32LE(i));
  return seen.size;
}

// The desktop program plays the same plan first, so a stale plan (a new
// replay, other golden pictures) is told apart from a browser difference.
function checkPlanOnDesktop() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'web_test_plan.'));
  fs.copyFileSync(process.env.NATIVE_PROGRAM, path.join(folder, 'wumblez'));
  fs.symlinkSync(path.join(SOURCE, 'Res'), path.join(folder, 'Res'));
  const args = ['--headless', '--replay', path.join(SOURCE, 'tests/game/data/game.replay'),
                '--frames', String(REPLAY_FRAMES)];
  for (const [name, frame] of GOLDEN_SHOTS) args.push('--screenshot-at', `${frame}:${path.join(folder, name)}`);
  const run = spawnSync(path.join(folder, 'wumblez'), args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error('the desktop program failed: ' + run.stderr);
  for (const [name] of GOLDEN_SHOTS) {
    if (differingPixels(readPng(fs.readFileSync(path.join(folder, name))), golden(name)) !== 0)
      throw new Error(`the desktop's ${name} differs from the golden picture: the frame plan of ` +
                      'web_test.mjs no longer fits tests/game/data (see wholegame_test.cpp)');
  }
  fs.rmSync(folder, { recursive: true });
}

// A phone in the given orientation: its viewport, and touch emulated by
// the DevTools protocol, as a phone's browser reports it.
const PHONES = [
  { name: 'portrait', width: 390, height: 844 },
  { name: 'landscape', width: 844, height: 390 },
];

async function openPhone(browser, url, phone) {
  const page = await browser.newPage();
  page.on('console', (m) => console.log('  [page] ' + m.text()));
  page.on('pageerror', (e) => console.log('  [page error] ' + e.message));
  const client = await page.target().createCDPSession();
  await client.send('Emulation.setDeviceMetricsOverride',
                    { width: phone.width, height: phone.height, deviceScaleFactor: 2, mobile: true });
  await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.goto(url);
  return { page, client };
}

// The centre (or a point across, fx and fy from -1 to 1) of an element.
async function pointOf(page, selector, fx = 0, fy = 0) {
  return page.$eval(selector, (e, fx, fy) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2 * (1 + fx * 0.9), y: r.top + r.height / 2 * (1 + fy * 0.9) };
  }, fx, fy);
}

function touch(client, type, points) {
  return client.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(({ x, y }, id) => ({ x, y, id })),
  });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// dist/<program>-<version>-web.zip unpacked into a new empty folder.
function unpackZip() {
  const dist = path.join(SOURCE, 'dist');
  const zips = fs.existsSync(dist) ? fs.readdirSync(dist).filter((f) => /^wumblez-.*-web\.zip$/.test(f)) : [];
  if (zips.length !== 1) throw new Error(`${dist} holds ${zips.length} web zips, not one (make dist-web)`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'web_zip.'));
  const run = spawnSync('python3', ['-m', 'zipfile', '-e', path.join(dist, zips[0]), folder], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error('cannot unpack ' + zips[0] + ': ' + run.stderr);
  return folder;
}

async function controller(page) {
  return page.evaluate(() => window.wumblezPage.controller || { buttons: 0, x: 128, y: 128 });
}

const BUTTON_RIGHT = 0x0020, BUTTON_CIRCLE = 0x2000;

const cases = {
  // The committed replay on the virtual clock: the desktop's golden pictures
  // and score; then the score is still there after a reload, and the title
  // shows it.
  async 'golden-replay'({ browser, url, threaded = true, folder = BUILD, pageName = 'wumblez.html' }) {
    checkPlanOnDesktop();
    const page = await playReplay(browser, url, threaded, folder, pageName);
    // The page takes frames of the run as it goes, not only its first.
    const shown = await page.evaluate(() => window.wumblezPage.framesDrawn);
    if (shown < 3) throw new Error(`the page showed ${shown} frames of the replay as it ran`);
    const score = await readPageFile(page, '/wumblez/score.bin');
    if (!score || Number(score.toString()) !== REPLAY_SCORE)
      throw new Error(`score.bin holds ${score && score.toString()}, the desktop's game scores ${REPLAY_SCORE}`);
    for (const [name] of GOLDEN_SHOTS) {
      const bytes = await readPageFile(page, '/output/' + name);
      if (!bytes) throw new Error('no picture ' + name + ' was saved');
      expectSame(name, readPng(bytes), golden(name));
      console.log('PASS ' + name);
    }
    await waitFor(page, () => window.wumblezPage.savesKept > 0, 10000, 'keeping score.bin in the browser');

    await page.goto(url + pageName);
    await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, 'the title screen after a reload');
    const kept = await readPageFile(page, '/wumblez/score.bin');
    if (!kept || Number(kept.toString()) !== REPLAY_SCORE)
      throw new Error('after a reload score.bin holds ' + (kept && kept.toString()));
    expectSame('title_after_reload.png', { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) },
               golden('title_best.png'));
  },

  // A key press reaches the game: Cross (X) leaves the title screen.
  async keyboard({ browser, url, threaded = true }) {
    const page = await open(browser, url + 'wumblez.html');
    await expectProgram(page, threaded);
    await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, 'the title screen');
    const title = { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) };
    expectSame('title_live.png', title, golden('title.png'));
    await page.keyboard.down('KeyX');
    await new Promise((r) => setTimeout(r, 300));
    await page.keyboard.up('KeyX');
    await new Promise((r) => setTimeout(r, 700));
    const after = { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) };
    if (differingPixels(after, title) < 1000) throw new Error('the title screen stayed after Cross');
    const sound = await page.evaluate(() => window.wumblezPage.soundRunning === true);
    if (!sound) throw new Error('the key press did not start the sound');
  },

  // A hidden tab is the system's suspend: no frame is drawn until the tab is
  // shown again, then the game goes on (after the system's 1.5 s).
  async 'suspend-resume'({ browser, url }) {
    const page = await open(browser, url + 'wumblez.html');
    await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, 'the title screen');
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await new Promise((r) => setTimeout(r, 500));
    const atSuspend = await page.evaluate(() => window.wumblezPage.framesDrawn);
    await new Promise((r) => setTimeout(r, 2000));
    const later = await page.evaluate(() => window.wumblezPage.framesDrawn);
    if (later > atSuspend + 1) throw new Error(`${later - atSuspend} frames were drawn while suspended`);
    await setHidden(false);
    await waitFor(page, (n) => window.wumblezPage.framesDrawn > n + 30, 10000, 'frames after the resume', later);
  },

  // Every example starts and draws a picture that is not flat.
  async examples({ browser, url, threaded = true }) {
    if (EXAMPLES.length < 7) throw new Error('only ' + EXAMPLES.length + ' example pages were built');
    for (const example of EXAMPLES) {
      const page = await open(browser, url + example);
      await expectProgram(page, threaded);
      await waitFor(page, () => window.wumblezPage.framesDrawn > 10, 20000, example + ' drawing');
      const problems = await page.evaluate(() => window.wumblezPage.problems);
      if (problems.length) throw new Error(example + ': ' + problems.join('; '));
      if (colours(await canvasPixels(page)) < 3) throw new Error(example + ' drew a flat picture');
      console.log('PASS ' + example);
      await page.close();
    }
  },

  // On a phone (touch, no keyboard) the controls are shown around the
  // picture; a tap on Cross starts the game, a drag on the stick moves it,
  // and a finger on the stick and one on a button count together.
  touch: {
    plain: true,
    async test({ browser, url }) {
      for (const phone of PHONES) {
        const { page, client } = await openPhone(browser, url + 'wumblez.html', phone);
        await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, phone.name + ': the title screen');
        const layout = await page.evaluate(() => {
          const box = (e) => e.getBoundingClientRect();
          return {
            shown: getComputedStyle(document.getElementById('touch')).display !== 'none',
            picture: box(document.getElementById('screen')).toJSON(),
            controls: [...document.querySelectorAll('#stick, #touch button')].map((e) => box(e).toJSON()),
          };
        });
        if (!layout.shown) throw new Error(phone.name + ': no touch controls are shown');
        for (const c of layout.controls) {
          if (c.left < 0 || c.top < 0 || c.right > phone.width || c.bottom > phone.height)
            throw new Error(`${phone.name}: a control lies outside the screen: ${JSON.stringify(c)}`);
          if (phone.name === 'portrait' && c.top < layout.picture.bottom)
            throw new Error(`${phone.name}: a control covers the picture: ${JSON.stringify(c)}`);
        }
        const title = { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) };
        if (phone.name === 'portrait') {
          const cross = await pointOf(page, '[data-button=CROSS]');
          await touch(client, 'touchStart', [cross]);
          await pause(300);
          await touch(client, 'touchEnd', []);
          await pause(700);
          const after = { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) };
          if (differingPixels(after, title) < 1000) throw new Error('the title screen stayed after a tap on Cross');
        }
        const centre = await pointOf(page, '#stick');
        const right = await pointOf(page, '#stick', 1, 0);
        await touch(client, 'touchStart', [centre]);
        await touch(client, 'touchMove', [right]);
        await pause(100);
        const dragged = await controller(page);
        if (dragged.x < 220 || !(dragged.buttons & BUTTON_RIGHT))
          throw new Error(`${phone.name}: a drag to the stick's right gave ${JSON.stringify(dragged)}`);
        // A second finger on Circle while the first holds the stick.
        await touch(client, 'touchMove', [right, await pointOf(page, '[data-button=CIRCLE]')]);
        await pause(100);
        const both = await controller(page);
        if (both.x < 220 || !(both.buttons & BUTTON_CIRCLE))
          throw new Error(`${phone.name}: the stick and Circle together gave ${JSON.stringify(both)}`);
        await touch(client, 'touchEnd', []);
        await pause(100);
        const released = await controller(page);
        if (released.x !== 128 || released.buttons !== 0)
          throw new Error(`${phone.name}: after the fingers left: ${JSON.stringify(released)}`);
        console.log('PASS ' + phone.name);
        await page.close();
      }
    },
  },

  // The upload-ready zip (make dist-web), unpacked into an empty folder and
  // served as a plain static host serves it: its index.html is the game,
  // which plays the replay to the golden pictures; its examples draw.
  zip: {
    plain: true,
    folder: unpackZip,
    async test(context) {
      await cases['golden-replay']({ ...context, threaded: false, folder: context.folder, pageName: 'index.html' });
      const page = await open(context.browser, context.url + 'examples/index.html');
      const links = await page.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
      if (!links.includes('../index.html') || links.filter((l) => /^example_/.test(l)).length < 7)
        throw new Error('the examples\' list links ' + links.join(', '));
      await page.goto(context.url + 'examples/' + links.find((l) => /^example_/.test(l)));
      await waitFor(page, () => window.wumblezPage.framesDrawn > 10, 20000, 'an example drawing');
    },
  },

  // Offline: after a first visit, the page starts with the network off, from
  // the service worker's cache.
  offline: {
    plain: true,
    async test({ browser, url }) {
      const page = await open(browser, url + 'wumblez.html');
      await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, 'the title screen');
      await waitFor(page, () => window.wumblezPage.offlineReady === true, 20000, 'the files kept for offline use');
      const client = await page.target().createCDPSession();
      await client.send('Network.enable');
      await client.send('Network.emulateNetworkConditions',
                        { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      await page.reload();
      await waitFor(page, () => window.wumblezPage.framesDrawn > 30, 20000, 'the title screen offline');
      expectSame('title_offline.png', { width: WIDTH, height: HEIGHT, data: await canvasPixels(page) },
                 golden('title.png'));
    },
  },

  // A desktop without touch shows no touch controls.
  'no-touch': {
    plain: true,
    async test({ browser, url }) {
      const page = await open(browser, url + 'wumblez.html');
      await waitFor(page, () => window.wumblezPage.framesDrawn > 10, 20000, 'the title screen');
      const shown = await page.evaluate(() => getComputedStyle(document.getElementById('touch')).display !== 'none');
      if (shown) throw new Error('touch controls are shown on a desktop without touch');
    },
  },

  // A data file that does not arrive is said on the page, not a blank canvas.
  async 'missing-data'({ browser, url }) {
    const page = await browser.newPage();
    await page.setRequestInterception(true);
    page.on('request', (r) => (r.url().endsWith('/wumblez.data') ? r.abort() : r.continue()));
    await page.goto(url + 'wumblez.html');
    await waitFor(page, () => window.wumblezPage.problems.length > 0, 20000, 'a message about the data file');
    const text = await page.$eval('#status', (e) => (e.hidden ? '' : e.textContent));
    if (!/wumblez\.data/.test(text)) throw new Error('the page says "' + text + '", not which file failed');
  },

  // The benchmark's page (make bench-web) runs every scene and prints the
  // line the benchmark reads; a run it cannot make ends with status 2 and
  // says why.
  async 'render-bench'({ browser, url }) {
    const run = async (query) => {
      const page = await open(browser, url + 'render_bench.html' + query);
      await waitFor(page, () => window.benchPage.state === 'ended', 60000, 'the end of the benchmark');
      const result = await page.evaluate(() => window.benchPage);
      await page.close();
      return result;
    };
    const good = await run('?frames=10');
    if (good.exitStatus !== 0) throw new Error('status ' + good.exitStatus + ': ' + good.output.join('\n'));
    for (const scene of ['busy', 'particles', 'parallax', 'text', 'rotated']) {
      const line = new RegExp('^' + scene + ': ours \\d+ fps \\(median [\\d.]+ ms, p99 [\\d.]+ ms; sse2, \\d+ threads\\)$');
      if (!good.output.some((l) => line.test(l))) throw new Error('no line for ' + scene + ' in:\n' + good.output.join('\n'));
    }
    const bad = await run('?scene=nowhere');
    if (bad.exitStatus !== 2 || !bad.output.some((l) => /no scene named nowhere/.test(l))) {
      throw new Error('an unknown scene gave status ' + bad.exitStatus + ': ' + bad.output.join('\n'));
    }
  },
};

// The same, served as a plain static host serves: no isolation headers.
for (const name of ['golden-replay', 'keyboard', 'examples']) {
  cases['plain-' + name] = { plain: true, test: (context) => cases[name]({ ...context, threaded: false }) };
}

await runCase(cases);

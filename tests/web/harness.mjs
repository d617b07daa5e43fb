// What the browser tests share: the build folder served as make serve-web
// serves it, Debian's Chromium driven headless over the DevTools protocol,
// pictures read from a page and compared with PNG files.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';
import { PNG } from 'pngjs';

export const BUILD = process.env.WEB_BUILD_DIR;
export const SOURCE = process.env.SOURCE_DIR;
export const WIDTH = 480, HEIGHT = 272;

// Serves folder on a free port of 127.0.0.1; resolves to { url, stop }.
// plain: without the cross-origin isolation headers, as a plain static host.
export function serve(folder, { plain = false } = {}) {
  const args = [path.join(SOURCE, 'scripts/serve-web.py'), '--port', '0', '--quiet'];
  if (plain) args.push('--plain');
  const server = spawn('python3', [...args, folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error('the web server ended with status ' + code)));
    readline.createInterface({ input: server.stdout }).once('line', (url) => {
      resolve({ url: url.trim(), stop: () => server.kill() });
    });
  });
}

export function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--mute-audio', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page of the build with its console in the test's log.
export async function open(browser, url) {
  const page = await browser.newPage();
  page.on('console', (m) => console.log('  [page] ' + m.text()));
  page.on('pageerror', (e) => console.log('  [page error] ' + e.message));
  await page.goto(url);
  return page;
}

export async function waitFor(page, condition, timeoutMs, what, ...args) {
  try {
    await page.waitForFunction(condition, { timeout: timeoutMs, polling: 100 }, ...args);
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify(window.wumblezPage)).catch(() => '?');
    throw new Error(`${what} did not happen within ${timeoutMs / 1000} s; page: ${state}`);
  }
}

// A file of the page's file system, or null when it is not there.
export async function readPageFile(page, file) {
  const base64 = await page.evaluate((f) => {
    try {
      const bytes = Module.FS.readFile(f);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    } catch (e) {
      return null;
    }
  }, file);
  return base64 === null ? null : Buffer.from(base64, 'base64');
}

// The picture on the page's canvas, RGBA.
export async function canvasPixels(page) {
  const values = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  return Buffer.from(values);
}

export function readPng(bytes) {
  const png = PNG.sync.read(bytes);
  return { width: png.width, height: png.height, data: png.data };
}

// Pixels that differ between two RGBA pictures (size differences count all).
export function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return a.width * a.height;
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count++;
  }
  return count;
}

export function writePng(file, picture) {
  const png = new PNG({ width: picture.width, height: picture.height });
  picture.data.copy(png.data);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PNG.sync.write(png));
}

// Runs a named case of a table; exit status 1 with its message on failure.
// A case is a function of { browser, url }, or { test, plain, folder } for
// one served without the isolation headers or from another folder.
export async function runCase(cases) {
  const name = process.argv[2];
  const entry = cases[name];
  if (!entry) {
    console.error('unknown case ' + name + '; cases: ' + Object.keys(cases).join(', '));
    process.exit(2);
  }
  const { test, plain = false, folder = () => BUILD } = typeof entry === 'function' ? { test: entry } : entry;
  const served = await folder();
  const server = await serve(served, { plain });
  const browser = await launch();
  try {
    await test({ url: server.url, browser, folder: served });
    console.log('PASS ' + name);
  } catch (e) {
    console.error('FAIL ' + name + ': ' + e.message);
    process.exitCode = 1;
  } finally {
    await browser.close();
    server.stop();
  }
}

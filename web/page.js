// The page around a program of the engine: the screen on a canvas, the
// keyboard and game controllers as the handheld's controller, the sound
// through Web Audio, full screen, screenshots as downloads, and the tab's
// visibility as the system's suspend and resume. It runs on the browser's
// main thread and only ever takes what the program has published
// (web/page_bridge.cpp); the program runs on threads of its own.
//
// The address may ask for a run the way the desktop's command line does:
//   ?replay=FILE     play FILE (a path on this site) on the virtual clock
//   &frames=N        end after N frames
//   &shot=N:NAME     save the picture after frame N as /output/NAME (repeatable)
//   &autoplay        let the program's autopilot play
//   &stats           print the frame statistics at the end
//   &simd=NAME       the graphics processor's pixel loops: scalar or sse2 (the
//                    SSE2 loops as wasm SIMD, the default), as the desktop's
//                    WUMBLEZ_GE_SIMD forces them
//   &workers=N       threads that draw a frame (default 1), as WUMBLEZ_GE_WORKERS
//   &threads=0|1     the single-threaded program (0) or the threaded one (1);
//                    by default the threaded one where the page may share
//                    memory between threads (crossOriginIsolated), which
//                    needs the server's Cross-Origin-Opener-Policy and
//                    -Embedder-Policy headers, the single-threaded one
//                    elsewhere (any static server, a frame of another site)
(() => {
'use strict';

const WIDTH = 480, HEIGHT = 272;
const BUTTON = {
  SELECT: 0x0001, START: 0x0008, UP: 0x0010, RIGHT: 0x0020, DOWN: 0x0040, LEFT: 0x0080,
  L: 0x0100, R: 0x0200, TRIANGLE: 0x1000, CIRCLE: 0x2000, CROSS: 0x4000, SQUARE: 0x8000,
};
const STICK_LEFT = 1, STICK_RIGHT = 2, STICK_UP = 4, STICK_DOWN = 8;

// The desktop's keys (README, Controls): arrows move the stick and press the
// direction buttons, W A S D move the stick only.
const KEYS = {
  ArrowLeft: [BUTTON.LEFT, STICK_LEFT], ArrowRight: [BUTTON.RIGHT, STICK_RIGHT],
  ArrowUp: [BUTTON.UP, STICK_UP], ArrowDown: [BUTTON.DOWN, STICK_DOWN],
  KeyA: [0, STICK_LEFT], KeyD: [0, STICK_RIGHT], KeyW: [0, STICK_UP], KeyS: [0, STICK_DOWN],
  KeyX: [BUTTON.CROSS, 0], Space: [BUTTON.CROSS, 0], Enter: [BUTTON.CROSS, 0],
  NumpadEnter: [BUTTON.CROSS, 0],
  KeyO: [BUTTON.CIRCLE, 0], Backspace: [BUTTON.CIRCLE, 0],
  KeyZ: [BUTTON.SQUARE, 0], KeyT: [BUTTON.TRIANGLE, 0],
  KeyQ: [BUTTON.L, 0], KeyE: [BUTTON.R, 0],
  KeyP: [BUTTON.START, 0], Escape: [BUTTON.START, 0], Tab: [BUTTON.SELECT, 0],
};

// The standard gamepad layout: face buttons by position, as on the desktop.
const PAD_BUTTONS = [
  BUTTON.CROSS, BUTTON.CIRCLE, BUTTON.SQUARE, BUTTON.TRIANGLE,  // south, east, west, north
  BUTTON.L, BUTTON.R, BUTTON.L, BUTTON.R,                       // shoulders, triggers
  BUTTON.SELECT, BUTTON.START, 0, 0,                            // back, start, sticks
  BUTTON.UP, BUTTON.DOWN, BUTTON.LEFT, BUTTON.RIGHT,             // d-pad
];

const program = document.currentScript.dataset.program;
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const picture = context.createImageData(WIDTH, HEIGHT);
const note = document.getElementById('note');
const status = document.getElementById('status');

// What tests and curious users can see of the page's state.
const page = window.wumblezPage = {
  state: 'loading', exitStatus: null, framesDrawn: 0, output: [], problems: [], visible: true,
};

function say(text, kind) {
  status.textContent = text;
  status.className = kind || '';
  status.hidden = !text;
}

function problem(text) {
  page.problems.push(text);
  console.error(text);
  say(text, 'error');
}

// --- the run the address asks for ----------------------------------------

const params = new URLSearchParams(location.search);
const args = [];
const shotName = /^[A-Za-z0-9_.-]+\.png$/;  // a plain file name: nothing outside /output
let replayUrl = null;
if (params.has('replay')) {
  replayUrl = params.get('replay');
  // Only a file of this site: the address never makes the page fetch elsewhere.
  if (/^[a-z][a-z0-9+.-]*:|^\/\//i.test(replayUrl)) {
    problem('replay: only a file of this site can be played (' + replayUrl + ')');
    replayUrl = null;
  } else {
    args.push('--headless', '--replay', '/input/replay.txt');
  }
}
if (params.has('frames')) args.push('--frames', params.get('frames'));
for (const shot of params.getAll('shot')) {
  const [frame, name] = shot.split(':');
  if (!shotName.test(name || '')) {
    problem('shot: "' + shot + '" is not FRAME:NAME.png');
    continue;
  }
  args.push('--screenshot-at', frame + ':/output/' + name);
}
if (params.has('autoplay')) args.push('--autoplay');
if (params.has('stats')) args.push('--stats');
if (params.has('uncapped')) args.push('--uncapped');
// Read by the graphics processor before main(); a value it does not know is
// reported on the program's error output and the default is used.
const environment = {};
if (params.has('simd')) environment.WUMBLEZ_GE_SIMD = params.get('simd');
if (params.has('workers')) environment.WUMBLEZ_GE_WORKERS = params.get('workers');

// --- the program ---------------------------------------------------------

const Module = window.Module = {
  thisProgram: '/wumblez/' + program,
  arguments: args,
  print(text) { page.output.push(text); console.log(text); },
  printErr(text) { page.output.push(text); console.warn(text); },
  reportStorageProblem: problem,
  preRun: [() => {
    Object.assign(Module.ENV, environment);
    Module.FS.mkdirTree('/output');
    if (!replayUrl) return;
    Module.addRunDependency('replay');
    fetch(replayUrl).then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then((bytes) => {
      Module.FS.mkdirTree('/input');
      Module.FS.writeFile('/input/replay.txt', new Uint8Array(bytes));
      Module.removeRunDependency('replay');
    }).catch((e) => problem('cannot load the replay ' + replayUrl + ': ' + e.message));
  }],
  onRuntimeInitialized() {
    page.state = 'running';
    say('');
    requestAnimationFrame(draw);
    keepAwake();
    keepForOffline();
  },
  onAbort(what) { problem('the program stopped: ' + what); },
  onExit(code) {
    page.state = 'ended';
    page.exitStatus = code;
    if (!page.problems.length) say(code === 0 ? 'The game has ended.' : 'The program ended with status ' + code + '.');
  },
  onFileWritten(path) {
    if (path.startsWith('/wumblez/screenshots/')) download(path);
  },
  onSavesKept(paths) { page.savesKept = (page.savesKept || 0) + paths.length; },
};

// The single-threaded program's end may come from a thread resumed by a
// promise (the scheduler's turn), where it reaches the page as a rejection.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

// A data file or the program that does not arrive is said on the page.
window.addEventListener('error', (event) => {
  // The program's end reaches the page as an exception; onExit tells of it.
  if (event.error && event.error.name === 'ExitStatus') {
    event.preventDefault();
    return;
  }
  problem('cannot start ' + program + ': ' + (event.message || 'a file did not load') +
          (event.filename ? ' (' + event.filename.replace(/^.*\//, '') + ')' : ''));
}, true);
// The program uses WebAssembly's vector instructions (SIMD): a browser without
// them could not compile it, so say so in plain words first.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0,
                                   253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11]);
if (typeof WebAssembly !== 'object' || !WebAssembly.validate(SIMD_PROBE)) {
  problem('This browser lacks WebAssembly or its SIMD instructions, which the program needs ' +
          '(Chrome or Edge 91, Firefox 89, Safari 16.4 and later have it).');
}

// Threads share the program's memory, which a browser allows only to a page
// isolated from other sites' (crossOriginIsolated).
const canShare = !!window.crossOriginIsolated && typeof SharedArrayBuffer === 'function';
const threaded = params.has('threads') ? params.get('threads') !== '0' : canShare;
page.threaded = threaded;
if (threaded && !canShare) {
  problem('The threaded program needs the headers Cross-Origin-Opener-Policy: same-origin and ' +
          'Cross-Origin-Embedder-Policy: require-corp (make serve-web sends them); ' +
          'without threads=1 the page runs the single-threaded one.');
}
// The data's loader, then the program: inserted in order, run in order.
for (const src of [program + '.data.js', program + (threaded ? '' : '-st') + '.js']) {
  const script = document.createElement('script');
  script.src = src;
  script.async = false;
  document.body.appendChild(script);
}

function download(path) {
  const blob = new Blob([Module.FS.readFile(path)], { type: 'image/png' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = path.replace(/^.*\//, '');
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// --- the screen ----------------------------------------------------------

function draw() {
  if (page.state !== 'running') return;
  pollGamepads();
  const frame = Module._web_take_frame();
  if (frame) {
    picture.data.set(Module.HEAPU8.subarray(frame, frame + WIDTH * HEIGHT * 4));
    context.putImageData(picture, 0, 0);
    page.framesDrawn++;
  }
  requestAnimationFrame(draw);
}

// The largest size that fits, sharply scaled (the canvas is pixelated).
function fit() {
  const box = canvas.parentElement.getBoundingClientRect();
  const scale = Math.max(0.25, Math.min(box.width / WIDTH, box.height / HEIGHT));
  canvas.style.width = Math.floor(WIDTH * scale) + 'px';
  canvas.style.height = Math.floor(HEIGHT * scale) + 'px';
}
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
fit();

// Full screen is the whole page (the touch controls with the picture), turned
// to landscape where the browser lets a page lock it (phones, mostly).
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
    return;
  }
  const whole = document.body.classList.contains('touch') ? document.documentElement : canvas.parentElement;
  whole.requestFullscreen().then(() => {
    if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(() => {});
  }).catch((e) => problem('full screen: ' + e.message));
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// --- the controller ------------------------------------------------------

const held = new Map();  // key code -> [buttons, stick directions]
const pads = new Map();  // gamepad index -> { buttons, x, y }
let sent = -1;

// A gamepad axis (-1 to 1) as a stick byte (0 to 255, centre 128), as the
// desktop turns SDL's axis values into one.
function axisToStick(axis) {
  const value = Math.max(-32768, Math.min(32767, Math.round(axis * 32767)));
  return (value + 32768) >> 8;
}

function publish() {
  let buttons = 0, directions = 0;
  for (const [b, d] of held.values()) {
    buttons |= b;
    directions |= d;
  }
  let x = 128, y = 128, farX = -1, farY = -1;
  for (const pad of [...pads.values(), touchPad]) {
    buttons |= pad.buttons;
    if (Math.abs(pad.x - 128) > farX) { farX = Math.abs(pad.x - 128); x = pad.x; }
    if (Math.abs(pad.y - 128) > farY) { farY = Math.abs(pad.y - 128); y = pad.y; }
  }
  // A held key wins over a stick on its axis; opposite keys cancel.
  const h = (directions & STICK_RIGHT ? 1 : 0) - (directions & STICK_LEFT ? 1 : 0);
  const v = (directions & STICK_DOWN ? 1 : 0) - (directions & STICK_UP ? 1 : 0);
  if (directions & (STICK_LEFT | STICK_RIGHT)) x = h > 0 ? 255 : h < 0 ? 0 : 128;
  if (directions & (STICK_UP | STICK_DOWN)) y = v > 0 ? 255 : v < 0 ? 0 : 128;
  const packed = buttons * 65536 + x * 256 + y;
  if (packed === sent || page.state !== 'running') return;
  sent = packed;
  page.controller = { buttons, x, y };
  Module._web_set_controller(buttons, x, y);
}

function pollGamepads() {
  const now = new Map();
  for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
    if (!pad || !pad.connected) continue;
    let buttons = 0;
    pad.buttons.forEach((b, i) => { if (b.pressed && PAD_BUTTONS[i]) buttons |= PAD_BUTTONS[i]; });
    now.set(pad.index, { buttons, x: axisToStick(pad.axes[0] || 0), y: axisToStick(pad.axes[1] || 0) });
    if (buttons) {
      startSound();
      useKeys();
    }
  }
  pads.clear();
  for (const [i, state] of now) pads.set(i, state);
  publish();
}

window.addEventListener('keydown', (event) => {
  if (event.code === 'F11' || (event.code === 'Enter' && event.altKey)) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
    return;
  }
  if (event.code === 'F12') {
    event.preventDefault();
    if (!event.repeat && page.state === 'running') Module._web_request_screenshot();
    return;
  }
  const mapping = KEYS[event.code];
  if (!mapping || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  startSound();
  useKeys();
  held.set(event.code, mapping);
  publish();
});
window.addEventListener('keyup', (event) => {
  if (held.delete(event.code)) publish();
});
// Nothing stays held while the page has no focus.
window.addEventListener('blur', () => {
  held.clear();
  publish();
});
canvas.addEventListener('pointerdown', startSound);

// --- touch controls ------------------------------------------------------

// The on-screen stick and buttons, each finger on its own control (pointer
// events keep fingers apart by their pointerId). The stick is a pad's stick
// and presses the direction buttons past half-way, as the arrow keys do.
const touchPad = { buttons: 0, x: 128, y: 128 };
const stick = document.getElementById('stick');
const knob = document.getElementById('knob');
const fingers = new Map();  // pointerId -> the button mask it holds
let stickFinger = null, stickButtons = 0;

function showTouch() {
  if (document.body.classList.contains('touch')) {
    document.body.classList.remove('keys');
    return;
  }
  document.body.classList.add('touch');
  fit();
}
// A keyboard or game controller in use fades the controls until a touch.
function useKeys() {
  document.body.classList.add('keys');
}
if (navigator.maxTouchPoints > 0 || 'ontouchstart' in window) showTouch();
window.addEventListener('touchstart', showTouch, { passive: true });

function touchChanged() {
  let buttons = stickButtons;
  for (const mask of fingers.values()) buttons |= mask;
  touchPad.buttons = buttons;
  publish();
}

function moveStick(event) {
  const box = stick.getBoundingClientRect();
  let dx = (event.clientX - (box.left + box.width / 2)) / (box.width / 2);
  let dy = (event.clientY - (box.top + box.height / 2)) / (box.height / 2);
  const length = Math.hypot(dx, dy);
  if (length > 1) {
    dx /= length;
    dy /= length;
  }
  touchPad.x = axisToStick(dx);
  touchPad.y = axisToStick(dy);
  stickButtons = (dx < -0.5 ? BUTTON.LEFT : 0) | (dx > 0.5 ? BUTTON.RIGHT : 0) |
                 (dy < -0.5 ? BUTTON.UP : 0) | (dy > 0.5 ? BUTTON.DOWN : 0);
  knob.style.transform = `translate(${dx * 90}%, ${dy * 90}%)`;
  touchChanged();
}

function releaseStick() {
  stickFinger = null;
  touchPad.x = touchPad.y = 128;
  stickButtons = 0;
  knob.style.transform = '';
  touchChanged();
}

stick.addEventListener('pointerdown', (event) => {
  event.preventDefault();
  startSound();
  showTouch();
  stickFinger = event.pointerId;
  stick.setPointerCapture(event.pointerId);
  moveStick(event);
});
stick.addEventListener('pointermove', (event) => {
  if (event.pointerId === stickFinger) moveStick(event);
});
for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
  stick.addEventListener(type, (event) => {
    if (event.pointerId === stickFinger) releaseStick();
  });
}

for (const button of document.querySelectorAll('#touch [data-button]')) {
  const mask = BUTTON[button.dataset.button];
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    startSound();
    showTouch();
    button.setPointerCapture(event.pointerId);
    fingers.set(event.pointerId, mask);
    button.classList.add('held');
    touchChanged();
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    button.addEventListener(type, (event) => {
      if (!fingers.delete(event.pointerId)) return;
      if (![...fingers.values()].includes(mask)) button.classList.remove('held');
      touchChanged();
    });
  }
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}

// --- the screen kept awake while a game runs -----------------------------

let wakeLock = null;
function keepAwake() {
  if (!navigator.wakeLock || wakeLock || document.hidden || page.state !== 'running') return;
  navigator.wakeLock.request('screen').then((lock) => {
    wakeLock = lock;
    lock.addEventListener('release', () => { wakeLock = null; });
  }).catch(() => {});  // refused (power saving, no permission): the screen may dim
}

// --- sound ---------------------------------------------------------------

let sound = null;
function startSound() {
  if (sound || page.state !== 'running' || !window.AudioWorkletNode) return;
  sound = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
  sound.audioWorklet.addModule('audio_worklet.js').then(() => {
    const ring = Module._web_audio_ring();
    const words = () => new Int32Array(Module.HEAPU8.buffer, ring, 6);
    // The threaded program's memory is shared with the worklet; the
    // single-threaded program's periods are posted to it.
    const processorOptions = threaded ? { memory: Module.HEAPU8.buffer, ring }
                                      : { capacity: words()[3] };
    const node = new AudioWorkletNode(sound, 'wumblez-output', {
      numberOfInputs: 0, outputChannelCount: [2], processorOptions,
    });
    if (!threaded) {
      Module.postAudio = (samples) => node.port.postMessage(samples, [samples.buffer]);
      node.port.onmessage = (event) => {
        if (page.state === 'running') words()[5] = event.data.underruns;
      };
    }
    node.connect(sound.destination);
    return sound.resume().then(() => {
      Atomics.store(words(), 2, 1);  // running
      note.hidden = true;
      page.soundRunning = true;
    });
  }).catch((e) => problem('no sound: ' + e.message));
}

// --- offline --------------------------------------------------------------

// The service worker keeps this folder's files for offline use
// (service_worker.js). It serves the page from the second visit on; on the
// first, the page tells it which files it fetched before it was there.
function keepForOffline() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register('service_worker.js').then(() => navigator.serviceWorker.ready)
    .then((registration) => {
      const here = new URL(location.pathname, location.href).href;
      const keep = [here, ...performance.getEntriesByType('resource').map((e) => e.name)];
      navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data && event.data.kept !== undefined) page.offlineReady = true;
      });
      registration.active.postMessage({ keep });
    })
    .catch((e) => console.warn('no offline copy: ' + e.message));
}

// --- suspend and resume --------------------------------------------------

document.addEventListener('visibilitychange', () => {
  page.visible = !document.hidden;
  if (page.state === 'running') Module._web_set_visible(page.visible ? 1 : 0);
  keepAwake();
  if (sound) page.visible ? sound.resume() : sound.suspend();
});
})();

// The page around the engine: loads the game's files and the font into the
// engine's file system, starts the game at the reader's first click or key
// (browsers let sound start only then), and says on the page what went
// wrong, never leaving a blank canvas.
//
// With ?trace=TEXT (a trace in tategaki-replay's syntax) the game plays on
// a virtual clock instead, and window.tategaki.report holds what
// `tategaki-replay --digests` writes, for comparing the two builds (the
// mixed audio is /audio.wav in the engine's file system); &profile adds
// the engine's time per frame.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const trace = params.get('trace');
  const profile = params.has('profile');
  const canvas = document.getElementById('canvas');
  const plate = document.getElementById('plate');
  const fullscreenButton = document.getElementById('fullscreen');

  // What a test (or a curious reader) can look at.
  // firstFrameMs: when the canvas showed the game's first frame, on the
  // page's clock (performance.now()).
  const state = (window.tategaki = { phase: 'loading', error: null, report: null, status: null, firstFrameMs: null });

  function showPlate(text, kind) {
    plate.textContent = text;
    plate.className = kind || '';
    plate.hidden = false;
  }

  function fail(message) {
    if (state.error) return;  // the first failure is the one to read
    state.error = message;
    state.phase = 'failed';
    showPlate('縦書き tategaki cannot go on.\n' + message, 'error');
  }

  window.addEventListener('error', (event) => fail(String(event.message || event.error)));
  window.addEventListener('unhandledrejection', (event) => fail(String(event.reason)));

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly. Use a current Firefox, Chrome, Edge or Safari.');
    return;
  }
  // The picture is blended with WebAssembly's 128-bit vectors (Chrome and
  // Firefox since 2021, Safari since 16.4): a small module that uses one.
  const vectorModule = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15,
                        253, 98, 11];
  if (!WebAssembly.validate(new Uint8Array(vectorModule))) {
    fail('This browser\'s WebAssembly has no vector instructions (SIMD). Use a current Firefox, Chrome, Edge or ' +
         'Safari (16.4 or newer).');
    return;
  }

  function writeFile(path, bytes) {
    const parts = path.split('/').filter(Boolean);
    let folder = '';
    for (const part of parts.slice(0, -1)) {
      folder += '/' + part;
      if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    }
    FS.writeFile(path, bytes);
  }

  async function fetchBytes(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error('cannot load ' + url + ': ' + error.message);
    }
    if (!response.ok) throw new Error('cannot load ' + url + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The game (its files listed in game/files.json) under /game, the font
  // under /fonts.
  async function loadFiles() {
    let names;
    try {
      names = JSON.parse(new TextDecoder().decode(await fetchBytes('game/files.json')));
    } catch (error) {
      throw new Error('no game data beside this page (' + error.message + ')');
    }
    if (!Array.isArray(names) || names.some((name) => typeof name !== 'string' || name.split('/').includes('..'))) {
      throw new Error('game/files.json is not a list of the game\'s files');
    }
    const loads = names.map(async (name) => writeFile('/game/' + name, await fetchBytes('game/' + encodeURI(name))));
    loads.push(fetchBytes('fonts/ipag.ttf').then((bytes) => writeFile('/fonts/ipag.ttf', bytes)));
    await Promise.all(loads);
  }

  // The reader's first gesture starts the game, and the sound with it.
  function waitForGesture() {
    showPlate('タップかクリック、またはキーで始まります（音も鳴ります）\nTap, click or press a key to start (with sound)', 'start');
    return new Promise((resolve) => {
      const go = (event) => {
        event.preventDefault();
        window.removeEventListener('pointerdown', go, true);
        window.removeEventListener('keydown', go, true);
        plate.hidden = true;
        resolve();
      };
      window.addEventListener('pointerdown', go, true);
      window.addEventListener('keydown', go, true);
    });
  }

  // Browsers may hold the sound back again (a tab in the background on a
  // phone): any later gesture lets it go on.
  function keepSoundGoing() {
    const resume = () => {
      const context = Module.SDL2 && Module.SDL2.audioContext;
      if (context && context.state === 'suspended') context.resume();
    };
    window.addEventListener('pointerdown', resume, true);
    window.addEventListener('keydown', resume, true);
  }

  // F12's screenshots appear in /screenshots: each is handed to the reader
  // as a download.
  function deliverScreenshots() {
    if (!FS.analyzePath('/screenshots').exists) return;
    for (const name of FS.readdir('/screenshots')) {
      if (!name.endsWith('.png')) continue;
      const path = '/screenshots/' + name;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([FS.readFile(path)], { type: 'image/png' }));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      FS.unlink(path);
    }
  }

  // The service worker keeps the application for use without a network
  // (and so the page installs as an app). Where it cannot (a page from a
  // file, a browser without them), the page plays all the same.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn('tategaki: the page is not kept for use offline: ' + error.message);
    });
  }

  function watchFullscreenButton() {
    let hideTimer = 0;
    const show = () => {
      fullscreenButton.classList.add('shown');
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => fullscreenButton.classList.remove('shown'), 2500);
    };
    window.addEventListener('pointermove', show);
    fullscreenButton.addEventListener('click', () => {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
      }
      canvas.focus();
    });
  }

  async function start() {
    await loadFiles();
    if (trace !== null) {
      FS.writeFile('/trace.txt', trace);
      state.phase = 'tracing';
      const args = ['/game', '--input', '/trace.txt', '--report', '/report.txt', '--audio', '/audio.wav'];
      if (profile) args.push('--profile');
      Module.callMain(args);
      return;
    }
    keepForOffline();
    watchFullscreenButton();
    state.phase = 'waiting';
    await waitForGesture();
    state.phase = 'playing';
    keepSoundGoing();
    setInterval(deliverScreenshots, 500);
    canvas.focus();
    Module.callMain(['/game']);
  }

  const Module = (window.Module = {
    canvas: canvas,
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    tategakiShowError: fail,
    tategakiFirstFrame: () => {
      state.firstFrameMs = performance.now();
    },
    onRuntimeInitialized: () => {
      start().catch((error) => fail(error.message));
    },
    onExit: (status) => {
      state.status = status;
      if (trace !== null) {
        if (FS.analyzePath('/report.txt').exists) state.report = FS.readFile('/report.txt', { encoding: 'utf8' });
        if (!state.error) state.phase = 'done';
        return;
      }
      if (!state.error) {
        state.phase = 'ended';
        showPlate('おしまい。もう一度遊ぶにはページを読み込み直してください。\nThe game has ended. Reload the page to play again.');
      }
    },
    onAbort: (what) => {
      const text = String(what);
      fail(/memory/i.test(text) ? 'The game needs more memory than this browser gives the page (' + text + ').'
                                : 'The engine stopped: ' + text);
    },
  });

  const script = document.createElement('script');
  script.src = 'tategaki-web.js';
  script.onerror = () => fail('cannot load tategaki-web.js');
  document.body.appendChild(script);
})();

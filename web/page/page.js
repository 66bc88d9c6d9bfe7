// The page around the engine: loads the font and the demo into the
// engine's file system, lets the reader choose the demo (the first click
// or key anywhere, which browsers require before sound) or a game of their
// own (game_files.js), keeps its saves (saves.js), and says on the page
// what went wrong, never leaving a blank canvas.
//
// With ?trace=TEXT (a trace in tategaki-replay's syntax) the demo plays on
// a virtual clock instead, and window.tategaki.report holds what
// `tategaki-replay --digests` writes, for comparing the two builds (the
// mixed audio is /audio.wav in the engine's file system); &profile adds
// the engine's time per frame; &open plays the trace on the game the
// reader chooses, with its save place, as `--save-dir` does.
'use strict';

(function () {
  const _ = tategakiMessages._;
  const params = new URLSearchParams(location.search);
  const trace = params.get('trace');
  const profile = params.has('profile');
  const canvas = document.getElementById('canvas');
  const plate = document.getElementById('plate');
  const fullscreenButton = document.getElementById('fullscreen');

  // What a test (or a curious reader) can look at.
  // firstFrameMs: when the canvas showed the game's first frame, on the
  // page's clock (performance.now()).
  // chosenMs: when the reader chose the game (the page's clock);
  // message: the chooser's last word; notices: what the page said while
  // the game played.
  const state = (window.tategaki = { phase: 'loading', error: null, report: null, status: null, firstFrameMs: null,
                                     chosenMs: null, demoMissing: null, message: '', notices: [],
                                     unreadable: [] });

  function showPlate(text, kind) {
    plate.textContent = text;
    plate.className = kind || '';
    plate.hidden = false;
  }

  function fail(message) {
    if (state.error) return;  // the first failure is the one to read
    state.error = message;
    state.phase = 'failed';
    showPlate(_('縦書き tategaki cannot go on.') + '\n' + message, 'error');
  }

  window.addEventListener('error', (event) => fail(String(event.message || event.error)));
  window.addEventListener('unhandledrejection', (event) => fail(String(event.reason)));

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(_('This browser cannot run WebAssembly. Use a current Firefox, Chrome, Edge or Safari.'));
    return;
  }
  // The picture is blended with WebAssembly's 128-bit vectors (Chrome and
  // Firefox since 2021, Safari since 16.4): a small module that uses one.
  const vectorModule = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15,
                        253, 98, 11];
  if (!WebAssembly.validate(new Uint8Array(vectorModule))) {
    fail(_('This browser\'s WebAssembly has no vector instructions (SIMD). Use a current Firefox, Chrome, Edge or Safari (16.4 or newer).'));
    return;
  }

  function writeFile(path, bytes) {
    FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
    FS.writeFile(path, bytes);
  }

  async function fetchBytes(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error(_('cannot load %s: %s', url, error.message));
    }
    if (!response.ok) throw new Error(_('cannot load %s: %s', url, response.status + ' ' + response.statusText));
    return new Uint8Array(await response.arrayBuffer());
  }

  // The font under /fonts; the demo (its files listed in game/files.json)
  // under /game. A page without the demo says why in `demoMissing` and
  // plays the reader's own games all the same.
  async function loadFiles() {
    const font = fetchBytes('fonts/ipag.ttf').then((bytes) => writeFile('/fonts/ipag.ttf', bytes));
    let names;
    try {
      names = JSON.parse(new TextDecoder().decode(await fetchBytes('game/files.json')));
    } catch (error) {
      await font;
      state.demoMissing = _('no game data beside this page (%s)', error.message);
      return;
    }
    if (!Array.isArray(names) || names.some((name) => typeof name !== 'string' || name.split('/').includes('..'))) {
      throw new Error(_('game/files.json is not a list of the game\'s files'));
    }
    const loads = names.map(async (name) => writeFile('/game/' + name, await fetchBytes('game/' + encodeURI(name))));
    loads.push(font);
    await Promise.all(loads);
  }

  const demoKey = 'tategaki-demo';

  function readOptions() {
    try {
      return Object.assign({ pane: false, copy: false, speech: false },
                           JSON.parse(localStorage.getItem('tategaki-options') || '{}'));
    } catch (error) {
      return { pane: false, copy: false, speech: false };
    }
  }

  // Turns a game the reader chose (from game_files.js) into the game to
  // play; the pickers and the list below all come here. Its key (where its
  // saves are kept) is known once its files are mounted (prepare).
  function chosenGame(opened, kind, handle) {
    return { key: null, name: tategakiSaves.safeName(opened.name), title: opened.name, kind: kind,
             handle: handle || null, files: opened };
  }

  // Before a game starts: the hint (a gesture anywhere else plays the
  // demo), and the chooser: open a folder or a zip (or drop one), play a
  // game opened before, export or import its saves, and the text options.
  // Resolves to the game chosen: the demo, or one of the reader's.
  function choose() {
    const chooser = document.getElementById('chooser');
    const message = document.getElementById('chooser-message');
    const folderInput = document.getElementById('open-folder');
    const zipInput = document.getElementById('open-zip');
    const importInput = document.getElementById('import-saves');
    const options = readOptions();
    const hint = state.demoMissing ? _('No demo beside this page: open a game of your own.')
                                   : _('Tap, click or press a key to start (with sound)');
    showPlate(hint, 'start');
    plate.appendChild(chooser);
    chooser.hidden = false;
    for (const name of ['pane', 'copy', 'speech']) {
      const box = document.getElementById('option-' + name);
      box.checked = options[name];
      box.addEventListener('change', () => {
        options[name] = box.checked;
        localStorage.setItem('tategaki-options', JSON.stringify(options));
      });
    }
    const say = (text) => {
      message.textContent = text;
      state.message = text;
    };

    return new Promise((resolve) => {
      let done = false;
      const go = (game) => {
        if (done) return;
        done = true;
        window.removeEventListener('pointerup', lifted, true);
        window.removeEventListener('click', demo, true);
        window.removeEventListener('keydown', demo, true);
        chooser.hidden = true;
        plate.hidden = true;
        game.options = options;
        resolve(game);
      };
      const opening = async (open) => {
        say('');
        state.chosenMs = performance.now();
        try {
          const game = await open();
          if (game) go(game);
        } catch (error) {
          if (error.name !== 'AbortError') say(error.message || String(error));
        }
      };
      // A tap, click or key anywhere but on a control plays the demo, as
      // the hint says, the plate's own text and spaces included. A finger
      // starts it when lifted (Safari on a phone makes no click of a tap on
      // the page's plain parts), the mouse with its click: a finger that
      // scrolls the plate or the list of games starts nothing. Tab (which
      // reaches the controls) and the browser's shortcuts start nothing
      // either.
      const controls = 'button, input, label, select, textarea, a[href], summary, #known-games';
      const notKeys = ['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'];
      const demo = (event) => {
        if (state.demoMissing) return;
        if (event.target instanceof Element && event.target.closest(controls)) return;
        if (event.type === 'keydown' &&
            (notKeys.includes(event.key) || event.ctrlKey || event.altKey || event.metaKey)) return;
        event.preventDefault();
        go({ key: demoKey, title: 'demo', kind: 'demo', files: null });
      };
      const lifted = (event) => {
        if (event.pointerType !== 'mouse') demo(event);
      };
      window.addEventListener('pointerup', lifted, true);
      window.addEventListener('click', demo, true);
      window.addEventListener('keydown', demo, true);

      document.getElementById('choose-folder').addEventListener('click', () => opening(async () => {
        if (!window.showDirectoryPicker) {
          folderInput.click();
          return null;
        }
        const handle = await window.showDirectoryPicker({ id: 'tategaki-game', mode: 'read' });
        return chosenGame(await tategakiGameFiles.fromDirectoryHandle(handle), 'folder', handle);
      }));
      document.getElementById('choose-zip').addEventListener('click', () => opening(async () => {
        if (!window.showOpenFilePicker) {
          zipInput.click();
          return null;
        }
        const [handle] = await window.showOpenFilePicker({
          id: 'tategaki-zip', types: [{ description: 'zip', accept: { 'application/zip': ['.zip'] } }] });
        return chosenGame(await tategakiGameFiles.fromZip(await handle.getFile()), 'zip', handle);
      }));
      folderInput.addEventListener('change', () => opening(async () => {
        if (folderInput.files.length === 0) return null;
        return chosenGame(tategakiGameFiles.fromFileList(folderInput.files), 'folder');
      }));
      zipInput.addEventListener('change', () => opening(async () => {
        if (zipInput.files.length === 0) return null;
        return chosenGame(await tategakiGameFiles.fromZip(zipInput.files[0]), 'zip');
      }));
      // A folder or a zip dropped anywhere on the page.
      window.addEventListener('dragover', (event) => event.preventDefault());
      window.addEventListener('drop', (event) => {
        event.preventDefault();
        const item = event.dataTransfer.items && event.dataTransfer.items[0];
        const entry = item && item.webkitGetAsEntry && item.webkitGetAsEntry();
        const file = item && item.getAsFile();
        opening(async () => {
          if (entry && entry.isDirectory) return chosenGame(await tategakiGameFiles.fromDroppedFolder(entry), 'folder');
          if (file) return chosenGame(await tategakiGameFiles.fromZip(file), 'zip');
          return null;
        });
      });

      // Saves for a listed game, or (the chooser's own button) for the game
      // the zip names: the note an export writes into it, else the zip's
      // own name as "Export saves" gives it, <game>-saves.zip (or
      // <game>.zip), without the " (1)" a browser adds to a second
      // download; of the games of that name, the one played last, else the
      // name alone, whose saves the first game of that name opened takes.
      let importFor = null;
      document.getElementById('import-any').addEventListener('click', () => {
        importFor = null;
        importInput.click();
      });
      const importTarget = async (zipFile, note) => {
        if (importFor) return importFor;
        const games = await tategakiKnownGames.list();
        const key = note && note.key;
        if (tategakiSaves.isKey(key)) {
          const name = typeof note.name === 'string' ? tategakiSaves.safeName(note.name) : key;
          const title = typeof note.title === 'string' && note.title ? note.title.slice(0, 200) : name;
          return games.find((known) => known.key === key) || { key: key, name: name, title: title };
        }
        const name = tategakiSaves.safeName(zipFile.name.replace(/\.zip$/iu, '').replace(/ ?\(\d+\)$/u, '')
                                                .replace(/-saves$/iu, ''));
        return games.find((known) => known.key !== demoKey && known.name === name) ||
               { key: name, name: name, title: name };
      };
      importInput.addEventListener('change', () => opening(async () => {
        if (importInput.files.length === 0) return null;
        const zipFile = importInput.files[0];
        importInput.value = '';
        const { files, note } = await tategakiSaves.readZip(zipFile);
        const target = await importTarget(zipFile, note);
        const slots = await tategakiSaves.slotsReplaced(target.key, files);
        if (slots.length > 0 &&
            !window.confirm(_('%s already has saves in slot %s. Replace them with those in %s?', target.title,
                              slots.join(', '), zipFile.name))) {
          say(_('Nothing was imported: the saves of %s are as they were.', target.title));
          state.imported = { key: target.key, names: [], declined: slots };
          return null;
        }
        const names = await tategakiSaves.importFiles(target.key, files);
        if (!(await tategakiKnownGames.get(target.key))) {
          await tategakiKnownGames.remember({ key: target.key, name: target.name, title: target.title });
        }
        say(importFor ? _('Imported as the saves of %s: %s', target.title, names.join(', '))
                      : _('Imported as the saves of %s: %s; open its folder or zip to play', target.title,
                          names.join(', ')));
        state.imported = { key: target.key, names: names };
        return null;
      }));
      const exportSaves = (known) => opening(async () => {
        const blob = await tategakiSaves.exportZip(known.key, { name: known.name, title: known.title });
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = known.name + '-saves.zip';
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        return null;
      });
      const playAgain = (known) => opening(async () => {
        if (known.key === demoKey) return { key: demoKey, title: known.title, kind: 'demo', files: null };
        const handle = known.handle;
        if (handle && handle.requestPermission && (await handle.requestPermission({ mode: 'read' })) === 'granted') {
          const opened = known.kind === 'zip' ? await tategakiGameFiles.fromZip(await handle.getFile())
                                              : await tategakiGameFiles.fromDirectoryHandle(handle);
          return chosenGame(opened, known.kind, handle);
        }
        say(known.kind === 'zip' ? _('Choose the zip of %s again.', known.title)
                                 : _('Choose the folder of %s again.', known.title));
        (known.kind === 'zip' ? zipInput : folderInput).click();
        return null;
      });

      // The games played before, newest first.
      tategakiKnownGames.list().then((games) => {
        const list = document.getElementById('known-games');
        for (const known of games) {
          if (known.key === demoKey && state.demoMissing) continue;
          const row = document.createElement('li');
          const title = document.createElement('span');
          title.className = 'title';
          title.textContent = known.title;
          const button = (label, action) => {
            const b = document.createElement('button');
            b.type = 'button';
            b.textContent = label;
            b.addEventListener('click', action);
            return b;
          };
          row.dataset.key = known.key;
          row.append(title,
                     button('遊ぶ Play', () => playAgain(known)),
                     button('セーブを書き出す Export saves', () => exportSaves(known)),
                     button('セーブを読み込む Import saves', () => {
                       importFor = known;
                       importInput.click();
                     }));
          list.appendChild(row);
        }
        list.hidden = list.children.length === 0;
        state.listed = games.map((g) => g.title);
        state.listedKeys = games.map((g) => g.key);
      }).catch((error) => console.warn('tategaki: the games played before cannot be listed: ' + error.message));
    });
  }

  // The engine's window title is the game's title: the list shows it.
  function watchTitle(key) {
    const note = () => tategakiKnownGames.setTitle(key, document.title).catch(() => {});
    new MutationObserver(note).observe(document.querySelector('title'), { childList: true, characterData: true,
                                                                           subtree: true });
  }

  // A write the engine made is done when the browser has stored it.
  async function keepWrites() {
    try {
      return await tategakiSaves.keep();
    } catch (error) {
      notice(_('The browser did not store the save (its storage for this page may be full): it was not kept. (%s)',
               (error && (error.message || error.name)) || error));
      return false;
    }
  }

  let noticeTimer = 0;
  function notice(text) {
    const box = document.getElementById('notice');
    box.textContent = text;
    box.hidden = false;
    state.notices.push(text);
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { box.hidden = true; }, 10000);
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

  // The engine's arguments for `game`: where it is, and where its save
  // place is kept (the demo played by a trace alone keeps none, as the
  // replay it is compared with).
  async function prepare(game) {
    let folder = '/game';
    if (game.files) {
      folder = '/games/' + game.name;
      tategakiGameFiles.mount(game.files, folder);
      const { key, script } = await tategakiSaves.gameKey(folder, game.name);
      game.key = key;
      // Saves a page kept under the name alone before games had keys (or
      // imported for a name no game was played under) are this game's, if
      // their read marks do not say they are another's; so is the name's
      // row in the list.
      if (game.name !== demoKey && (await tategakiSaves.adopt(key, game.name, script))) {
        await tategakiKnownGames.forget(game.name);
      }
    }
    state.gameKey = game.key;
    if (game.kind === 'demo' && trace !== null) return [folder];
    Module.tategakiKeepWrites = keepWrites;
    return [folder, '--save-dir', await tategakiSaves.load(game.key)];
  }

  async function start() {
    await loadFiles();
    if (trace !== null && !params.has('open')) {
      if (state.demoMissing) throw new Error(state.demoMissing);
      await play({ key: demoKey, kind: 'demo', files: null, options: {} });
      return;
    }
    keepForOffline();
    watchFullscreenButton();
    state.phase = 'waiting';
    await play(await choose());
  }

  async function play(game) {
    if (state.chosenMs === null) state.chosenMs = performance.now();
    const args = await prepare(game);
    // A file whose name the browser could not read (game_files.js) is one
    // the game will not find: the reader learns which.
    const unnamed = (game.files && game.files.unnamed) || [];
    if (unnamed.length > 0) {
      notice(_('The game will not find these files, whose names the browser cannot read (%s in all): %s',
               unnamed.length, unnamed.slice(0, 10).join(', ') + (unnamed.length > 10 ? ', …' : '')));
    }
    if (game.kind !== 'demo' || trace === null) {
      await tategakiKnownGames.remember({ key: game.key, name: game.name, title: game.title, kind: game.kind,
                                          handle: game.handle });
      watchTitle(game.key);
    }
    if (trace !== null) {
      FS.writeFile('/trace.txt', trace);
      state.phase = 'tracing';
      args.push('--input', '/trace.txt', '--report', '/report.txt', '--audio', '/audio.wav');
      if (profile) args.push('--profile');
      Module.callMain(args);
      return;
    }
    if (tategakiTextPane.begin(game.options)) {
      args.push('--text');
      Module.tategakiTextShown = tategakiTextPane.shown;
      Module.tategakiTextPassed = tategakiTextPane.passed;
    }
    state.phase = 'playing';
    keepSoundGoing();
    setInterval(deliverScreenshots, 500);
    canvas.focus();
    Module.callMain(args);
  }

  // The engine knows where the pointer is from the moves it hears, and the
  // gesture that started the game came before it listened: until the
  // reader moves, it would take the pointer for the canvas's corner, where
  // the menu opens. It hears of the start's place (the middle for a key).
  let pointerAt = null, pointerMoved = false;
  window.addEventListener('pointerdown', (event) => { pointerAt = pointerAt || [event.clientX, event.clientY]; },
                          { capture: true, once: true });
  canvas.addEventListener('mousemove', (event) => { if (event.isTrusted) pointerMoved = true; });
  function placePointer() {
    if (pointerMoved) return;
    const box = canvas.getBoundingClientRect();
    const [x, y] = pointerAt || [box.left + box.width / 2, box.top + box.height / 2];
    canvas.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y, screenX: x, screenY: y, bubbles: true }));
  }

  // The program's end: heard once, from its main or from the runtime.
  function ended(status) {
    if (state.status !== null) return;
    state.status = status;
    if (trace !== null) {
      if (FS.analyzePath('/report.txt').exists) state.report = FS.readFile('/report.txt', { encoding: 'utf8' });
      if (!state.error) state.phase = 'done';
      return;
    }
    if (!state.error) {
      state.phase = 'ended';
      showPlate(_('The game has ended. Reload the page to play again.'));
    }
  }

  const Module = (window.Module = {
    canvas: canvas,
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    tategakiShowError: fail,
    // A file of the reader's game that the browser would not hand over (gone,
    // damaged in its zip, too large to inflate): the engine goes on without
    // it, as with a damaged file on the desktop, and the page says which.
    tategakiReadFailed: (name, why) => {
      if (state.unreadable.includes(name)) return;
      state.unreadable.push(name);
      notice(_('A file cannot be read: %s (%s)', name, why));
    },
    tategakiFirstFrame: () => {
      state.firstFrameMs = performance.now();
      placePointer();
    },
    onRuntimeInitialized: () => {
      start().catch((error) => fail(error.message));
    },
    onExit: (status) => ended(status),
    tategakiEnded: (status) => ended(status),
    onAbort: (what) => {
      const text = String(what);
      fail(/memory/i.test(text) ? _('The game needs more memory than this browser gives the page (%s).', text)
                                : _('The engine stopped: %s', text));
    },
  });

  const script = document.createElement('script');
  script.src = 'tategaki-web.js';
  script.onerror = () => fail(_('cannot load %s', 'tategaki-web.js'));
  document.body.appendChild(script);
})();

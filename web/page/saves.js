// Each game's save place (the settings, the three slots with their
// thumbnails, the read marks: what --save-dir holds on the desktop) kept in
// the browser's IndexedDB. The engine writes in memory under
// /saves/<game>; each write it makes waits for keep(), which stores what
// changed in one transaction, so a write reported done survives a reload
// or a closed tab. A write the browser refuses (its quota is full) is
// undone in memory too: the game then shows what is stored, no more.
// Export and import carry a save place as a zip in the desktop's layout.
//
// A game is kept under its folder's (or zip's) name and a digest of what
// tells it from another game of that name (gameKey), as the desktop keeps
// a save place under the folder's name and a hash of its path.
//
// Two tabs may play one game, as two desktop windows may share one save
// place. Each write is one IndexedDB transaction, which the browser runs
// alone among the tabs that write the same store; what a tab stored is
// announced to the others (a BroadcastChannel), which take it into their
// memory unless their engine has changed that file since. The read marks
// are a log that only grows, as on the desktop: a tab stores only the lines
// its engine appended, as a part of their own, so that two tabs' marks add
// up and a long game does not store the whole file again at each mark;
// the parts are joined into one when the game is loaded and whenever they
// outgrow the joined whole.
'use strict';

window.tategakiSaves = (function () {
  const _ = tategakiMessages._;
  const databaseName = 'tategaki-saves';
  // key: "<game>/<name>", value: { bytes, mtime, stamp }; the read marks'
  // parts under "<game>/read-marks.txt/<order>" beside the joined whole.
  const storeName = 'files';
  const root = '/saves';
  const marksName = 'read-marks.txt';
  const marksHeader = 'tategaki read marks 1';
  // Written into an export to name its game; not a file of the save place.
  const gameNote = 'tategaki-game.json';
  const largestFile = 64 * 1024 * 1024;
  const largestNote = 64 * 1024;
  // The read marks' parts are joined once they hold as many bytes as the
  // whole they add to (at least this many), so that the bytes stored over
  // a game grow with its marks, not with their square.
  const joinAfter = 64 * 1024;
  // A first script longer than this is not read whole for the game's key.
  const largestDigested = 16 * 1024 * 1024;
  const fingerprintSpan = 64 * 1024;

  // What is not a save: the kit's log, the engine's diary rewritten as it
  // plays; a lock file, which means something only while a program holds
  // it; a file being written; the export's note.
  function notKept(name) {
    return name === 'Log.txt' || name.endsWith('.lock') || name.includes('.tmp-') || name === gameNote;
  }

  let database = null;
  // What is stored for the game being played, as this tab last stored or
  // took it, by file name: { bytes, mtime, size, ino, stamp } (the read
  // marks without bytes: size is then how much of the file in memory is
  // stored). ino, the node in memory that holds it, is not stored: the
  // engine replaces a file by a new one, so a new node is a change even
  // within the same millisecond.
  let stored = new Map();
  let playing = null;
  // The read marks' lines when the game was loaded: a rewrite by the
  // engine (a script changed) drops only lines it knew of.
  let loadedMarks = new Set();
  let marksAppended = 0, marksJoined = 0;
  const tab = Math.random().toString(36).slice(2, 10);
  let stamps = 0;
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('tategaki-saves') : null;

  function newStamp() {
    stamps += 1;
    return tab + '-' + stamps;
  }

  // A read marks part's place among the parts: in the order they were
  // stored, as the lines of one file would stand.
  function partOrder() {
    stamps += 1;
    return String(Date.now()).padStart(15, '0') + '-' + String(stamps).padStart(10, '0') + '-' + tab;
  }

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  function finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error || new Error(_('the browser stopped the write')));
    });
  }

  async function open() {
    if (database) return database;
    const opening = indexedDB.open(databaseName, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore(storeName);
    database = await request(opening);
    return database;
  }

  function folderOf(game) {
    return root + '/' + game;
  }

  // A name made safe as one folder name, as a game's key begins.
  const unsafe = /[\\/:*?\x22<>|\u0000-\u001f]/gu;
  function safeName(name) {
    const safe = String(name).replace(unsafe, '_').replace(/^\.+/u, '_').slice(0, 100);
    return safe || 'game';
  }

  // Whether `key` (from outside, as an export's note) can be a game's key.
  function isKey(key) {
    return typeof key === 'string' && key.length > 0 && key.length <= 140 && !key.startsWith('.') &&
           key.replace(unsafe, '') === key;
  }

  // FNV-1a, 64 bits, as 16 hex digits: the digest the read marks keep each
  // script under (reader/read_marks.cpp), in 16-bit limbs so that no
  // product leaves a double's exact range.
  function fnv1a(bytes, digest) {
    let [h0, h1, h2, h3] = digest || [0x2325, 0x8422, 0x9ce4, 0xcbf2];
    for (let i = 0; i < bytes.length; i++) {
      h0 ^= bytes[i];
      // h * 0x100000001b3 = h * 0x1b3 + (h << 40)
      const t0 = h0 * 0x1b3;
      const t1 = h1 * 0x1b3 + (t0 >>> 16);
      let t2 = h2 * 0x1b3 + (t1 >>> 16);
      let t3 = h3 * 0x1b3 + (t2 >>> 16);
      t2 = (t2 & 0xffff) + (h0 << 8);
      t3 = (t3 & 0xffff) + (h1 << 8) + (t2 >>> 16);
      h0 = t0 & 0xffff;
      h1 = t1 & 0xffff;
      h2 = t2 & 0xffff;
      h3 = t3 & 0xffff;
    }
    return [h0, h1, h2, h3];
  }

  function hex(digest) {
    return digest.slice().reverse().map((limb) => limb.toString(16).padStart(4, '0')).join('');
  }

  function binary(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return text;
  }

  function bytesOf(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  // The read marks' whole lines, the header left out.
  function marksLines(bytes) {
    const text = binary(bytes);
    const lines = text.slice(0, text.lastIndexOf('\n') + 1).split('\n');
    return lines.filter((line) => line !== '' && line !== marksHeader);
  }

  // One read-marks file of the lines of several, each line where it last
  // stands: of two lines naming the same wait before, the engine takes the
  // later one.
  function joinMarks(lineLists) {
    const all = [].concat(...lineLists);
    const seen = new Set();
    const kept = [];
    for (let i = all.length - 1; i >= 0; i--) {
      if (!seen.has(all[i])) {
        seen.add(all[i]);
        kept.push(all[i]);
      }
    }
    kept.reverse();
    return bytesOf(marksHeader + '\n' + kept.map((line) => line + '\n').join(''));
  }

  // A game's records in `store`, in key order: { key, name, part, value };
  // part is set for a part of the read marks.
  async function records(store, game) {
    const range = IDBKeyRange.bound(game + '/', game + '/\uffff');
    const [keys, values] = await Promise.all([request(store.getAllKeys(range)), request(store.getAll(range))]);
    return keys.map((key, i) => {
      const [name, part] = key.slice(game.length + 1).split('/');
      return { key: key, name: name, part: part === undefined ? null : part, value: values[i] };
    });
  }

  // The game's files by name ({ bytes, mtime, stamp }), the read marks'
  // parts joined.
  function filesOf(list) {
    const files = new Map();
    const marks = [];
    for (const record of list) {
      if (notKept(record.name)) continue;
      if (record.name === marksName) marks.push(record);
      else if (record.part === null) files.set(record.name, record.value);
    }
    if (marks.length > 0) {
      const whole = marks.length === 1 && marks[0].part === null;
      const bytes = whole ? marks[0].value.bytes : joinMarks(marks.map((r) => marksLines(r.value.bytes)));
      files.set(marksName, { bytes: bytes,
                             mtime: Math.max(...marks.map((r) => r.value.mtime)), stamp: null });
    }
    return files;
  }

  async function storedFiles(game) {
    const db = await open();
    return filesOf(await records(db.transaction(storeName, 'readonly').objectStore(storeName), game));
  }

  // Within a readwrite transaction: the read marks stored as one whole
  // (the lines `marks` first, when given, then those stored that are
  // neither among them nor in `dropped`), the parts and lock files gone.
  async function joinStored(store, game, marks, dropped) {
    const list = await records(store, game);
    for (const record of list) {
      if (notKept(record.name)) store.delete(record.key);
    }
    const parts = list.filter((record) => record.name === marksName);
    if (!marks && parts.length <= 1 && (parts.length === 0 || parts[0].part === null)) return null;
    const lines = [].concat(...parts.map((record) => marksLines(record.value.bytes)));
    const given = new Set(marks || []);
    const kept = marks ? lines.filter((line) => !given.has(line) && !(dropped && dropped.has(line))) : lines;
    const whole = joinMarks([marks || [], kept]);
    for (const record of parts) store.delete(record.key);
    store.put({ bytes: whole, mtime: Date.now(), stamp: newStamp() }, game + '/' + marksName);
    return whole;
  }

  // Joins the read marks' parts; a refusal (a full quota) leaves them as
  // they are, which is only slower to read.
  async function join(game) {
    try {
      const db = await open();
      const transaction = db.transaction(storeName, 'readwrite');
      const whole = await joinStored(transaction.objectStore(storeName), game, null, null);
      await finished(transaction);
      return whole;
    } catch (error) {
      console.warn('tategaki: the read marks stay in parts: ' + (error && error.message));
      return null;
    }
  }

  function filesInMemory(game) {
    const folder = folderOf(game);
    const files = new Map();
    for (const name of FS.readdir(folder)) {
      const path = folder + '/' + name;
      const info = FS.stat(path);
      if (FS.isFile(info.mode) && !notKept(name)) {
        files.set(name, { mtime: info.mtime.getTime(), size: info.size, ino: info.ino, path: path });
      }
    }
    return files;
  }

  function sameInMemory(entry, file) {
    return entry && file && entry.ino === file.ino && entry.mtime === file.mtime && entry.size === file.size;
  }

  // Writes `bytes` as a new file at `path`, as the engine replaces one.
  function writeAnew(path, bytes, mtime) {
    const temporary = path + '.tmp-page';
    FS.writeFile(temporary, bytes);
    FS.utime(temporary, mtime, mtime);
    FS.rename(temporary, path);
    const info = FS.stat(path);
    return { mtime: info.mtime.getTime(), size: info.size, ino: info.ino };
  }

  // Puts the game's stored files in memory, for the engine to find: its
  // folder then holds exactly what is stored.
  async function load(game) {
    playing = game;
    const files = await storedFiles(game);
    const folder = folderOf(game);
    FS.mkdirTree(folder);
    for (const name of FS.readdir(folder)) {
      if (FS.isFile(FS.stat(folder + '/' + name).mode)) FS.unlink(folder + '/' + name);
    }
    if (files.has(marksName)) {
      const whole = (await join(game)) || files.get(marksName).bytes;
      files.set(marksName, Object.assign({}, files.get(marksName), { bytes: whole }));
      loadedMarks = new Set(marksLines(whole));
      marksJoined = whole.length;
    }
    stored = new Map();
    for (const [name, file] of files) {
      const entry = Object.assign({ bytes: file.bytes, stamp: file.stamp },
                                  writeAnew(folder + '/' + name, file.bytes, file.mtime));
      if (name === marksName) delete entry.bytes;
      stored.set(name, entry);
    }
    if (channel) channel.onmessage = (event) => heard(event.data).catch(() => {});
    return folder;
  }

  function tail(path, from, to) {
    const bytes = new Uint8Array(to - from);
    const stream = FS.open(path, 'r');
    try {
      FS.read(stream, bytes, 0, bytes.length, from);
    } finally {
      FS.close(stream);
    }
    return bytes;
  }

  // Stores what the engine changed in the folder of the game being played;
  // false, with the folder put back as stored, when the browser refuses.
  async function keep() {
    if (!playing) return true;
    const game = playing;
    const now = filesInMemory(game);
    const changes = [];
    let marks = null;  // { kind: 'part' | 'whole', bytes, file }
    for (const [name, file] of now) {
      const before = stored.get(name);
      if (name === marksName) {
        if (!before || (before.ino === file.ino && file.size > before.size)) {
          marks = { kind: 'part', bytes: tail(file.path, before ? before.size : 0, file.size), file: file };
        } else if (before.ino !== file.ino || file.size < before.size) {
          marks = { kind: 'whole', bytes: FS.readFile(file.path), file: file };
        }
      } else if (!sameInMemory(before, file)) {
        changes.push({ name: name, value: { bytes: FS.readFile(file.path), mtime: file.mtime, stamp: newStamp() },
                       file: file });
      }
    }
    const gone = [...stored.keys()].filter((name) => !now.has(name) && name !== marksName);
    if (changes.length === 0 && gone.length === 0 && !marks) return true;
    try {
      const db = await open();
      const transaction = db.transaction(storeName, 'readwrite');
      const store = transaction.objectStore(storeName);
      for (const change of changes) store.put(change.value, game + '/' + change.name);
      for (const name of gone) store.delete(game + '/' + name);
      if (marks && marks.kind === 'part') {
        store.put({ bytes: marks.bytes, mtime: marks.file.mtime, stamp: null },
                  game + '/' + marksName + '/' + partOrder());
      } else if (marks) {
        // The engine rewrote the marks (a script changed since they were
        // made): the lines it left out go, and what other tabs added since
        // this one loaded stays.
        await joinStored(store, game, marksLines(marks.bytes), loadedMarks);
      }
      await finished(transaction);
    } catch (error) {
      undo(now);
      throw error;
    }
    for (const change of changes) {
      stored.set(change.name, Object.assign({ ino: change.file.ino, size: change.file.size }, change.value));
    }
    for (const name of gone) stored.delete(name);
    if (marks) {
      stored.set(marksName, { mtime: marks.file.mtime, size: marks.file.size, ino: marks.file.ino, stamp: null });
      if (marks.kind === 'whole') {
        loadedMarks = new Set(marksLines(marks.bytes));
        marksJoined = marks.bytes.length;
        marksAppended = 0;
      } else {
        marksAppended += marks.bytes.length;
        if (marksAppended >= Math.max(joinAfter, marksJoined)) {
          const whole = await join(game);
          if (whole) marksJoined = whole.length;
          marksAppended = 0;
        }
      }
    }
    const told = changes.map((change) => change.name);
    if (channel && told.length > 0) channel.postMessage({ game: game, names: told });
    return true;
  }

  function undo(now) {
    const folder = folderOf(playing);
    for (const [name, file] of now) {
      const entry = stored.get(name);
      if (!entry) {
        FS.unlink(file.path);
      } else if (name === marksName) {
        // The lines not stored are taken back; the engine keeps appending
        // to the same file.
        if (entry.ino === file.ino && file.size > entry.size) FS.truncate(file.path, entry.size);
      } else if (!sameInMemory(entry, file)) {
        Object.assign(entry, writeAnew(folder + '/' + name, entry.bytes, entry.mtime));
      }
    }
  }

  // Another tab stored `names` of `game`: this tab's engine finds them in
  // memory too, except a file it has changed since it last stored it,
  // which it is about to store over them.
  async function heard(message) {
    if (!message || message.game !== playing || !Array.isArray(message.names)) return;
    const game = playing;
    const db = await open();
    const store = db.transaction(storeName, 'readonly').objectStore(storeName);
    const names = message.names.filter((name) => typeof name === 'string' && name !== marksName && !notKept(name) &&
                                                 !/[\\/]/.test(name) && !name.startsWith('.'));
    const values = await Promise.all(names.map((name) => request(store.get(game + '/' + name))));
    if (game !== playing) return;
    const folder = folderOf(game);
    names.forEach((name, i) => {
      const value = values[i];
      const entry = stored.get(name);
      if (!value || (entry && entry.stamp === value.stamp)) return;
      const path = folder + '/' + name;
      const inMemory = FS.analyzePath(path).exists ? filesInMemory(game).get(name) : null;
      if (entry ? !sameInMemory(entry, inMemory) : inMemory) return;
      stored.set(name, Object.assign({ bytes: value.bytes, stamp: value.stamp },
                                     writeAnew(path, value.bytes, value.mtime)));
    });
  }

  // What tells a game from another of the same name, read from the game's
  // folder mounted at `folder`: its first script's digest (FNV-1a of
  // data/000_0001.txt, found in any letter case, the digest its read marks
  // keep it under), or, when the game is packed, the archive's size and
  // its first and last 64 KB, where its header and its file tables lie
  // (their names are scrambled under a key that only the engine finds, by
  // a search that can take long). A game keeps its key wherever it is
  // copied, and as a folder or a zip. { key, script }: script is the first
  // script's digest, when read.
  async function gameKey(folder, name) {
    const find = (where, wanted, folderWanted) => {
      for (const entry of FS.readdir(where)) {
        if (entry.toLowerCase() !== wanted) continue;
        const mode = FS.stat(where + '/' + entry).mode;
        if (folderWanted ? FS.isDir(mode) : FS.isFile(mode)) return where + '/' + entry;
      }
      return null;
    };
    const read = async (path, offset, size) => {
      const node = FS.lookupPath(path).node;
      if (node.browserFile) return node.browserFile.read(offset, size);
      return FS.readFile(path).subarray(offset, offset + size);
    };
    const base = safeName(name);
    try {
      const archive = find(folder, 'data.dxa', false);
      if (archive) {
        const size = FS.stat(archive).size;
        let digest = fnv1a(bytesOf(String(size) + '\n'));
        const span = Math.min(size, fingerprintSpan);
        digest = fnv1a(await read(archive, 0, span), digest);
        digest = fnv1a(await read(archive, size - span, span), digest);
        return { key: base + '-' + hex(digest), script: null };
      }
      const data = find(folder, 'data', true);
      const script = data && find(data, '000_0001.txt', false);
      if (script) {
        const size = FS.stat(script).size;
        if (size <= largestDigested) {
          const digest = hex(fnv1a(await read(script, 0, size)));
          return { key: base + '-' + digest, script: digest };
        }
        let digest = fnv1a(bytesOf(String(size) + '\n'));
        digest = fnv1a(await read(script, 0, fingerprintSpan), digest);
        return { key: base + '-' + hex(digest), script: null };
      }
    } catch (error) {
      console.warn('tategaki: the game is kept under its name alone: ' + (error && error.message));
    }
    return { key: base, script: null };
  }

  // Saves kept under the bare name (as pages before keyed games kept
  // them) go to `key`, the first game of that name opened, unless `key`
  // has saves already or the read marks show that they were made with
  // another first script than `script`. True when they were taken.
  async function adopt(key, name, script) {
    const bare = safeName(name);
    if (key === bare) return false;
    const db = await open();
    const transaction = db.transaction(storeName, 'readwrite');
    const store = transaction.objectStore(storeName);
    const [mine, theirs] = await Promise.all([records(store, key), records(store, bare)]);
    let taken = false;
    const marks = filesOf(theirs).get(marksName);
    const firstScript = (line) => {
      const words = line.split(' ');
      const path = (words[2] || '').replace(/^\.\//u, '').replace(/\\/gu, '/').toLowerCase();
      return path === 'data/000_0001.txt' ? words[1] : null;
    };
    const other = script && marks && marksLines(marks.bytes).some((line) => {
      const digest = firstScript(line);
      return digest !== null && digest !== script;
    });
    if (mine.length === 0 && theirs.length > 0 && !other) {
      for (const record of theirs) {
        if (!notKept(record.name)) store.put(record.value, key + record.key.slice(bare.length));
        store.delete(record.key);
      }
      taken = true;
    }
    await finished(transaction);
    return taken;
  }

  // The game's save place as a zip, its files at the top as in the folder
  // --save-dir names, and a note naming the game for the import.
  async function exportZip(game, note) {
    const writer = new zip.ZipWriter(new zip.BlobWriter('application/zip'), { useWebWorkers: false });
    const files = await storedFiles(game);
    for (const [name, file] of [...files].sort()) {
      await writer.add(name, new zip.Uint8ArrayReader(file.bytes), { lastModDate: new Date(file.mtime) });
    }
    const text = JSON.stringify(Object.assign({ key: game }, note || {})) + '\n';
    await writer.add(gameNote, new zip.Uint8ArrayReader(new TextEncoder().encode(text)));
    return writer.close();
  }

  // The files of a zip from exportZip (or of a desktop save place,
  // zipped): { files: [{ name, bytes, mtime }], note } (note: what the
  // export says of its game, or null). What a Mac adds to a zip (its
  // __MACOSX folder, .DS_Store, ._ files) and lock files are passed over.
  async function readZip(zipFile) {
    let entries;
    try {
      entries = await new zip.ZipReader(new zip.BlobReader(zipFile), { useWebWorkers: false }).getEntries();
    } catch (error) {
      throw new Error(_('%s is not a zip archive that can be read (%s)', zipFile.name, error.message || error));
    }
    const macNoise = (entry) => {
      const parts = entry.filename.split('/');
      const last = parts[parts.length - 1];
      return parts.includes('__MACOSX') || last === '.DS_Store' || last.startsWith('._');
    };
    const wanted = entries.filter((entry) => !entry.directory && !macNoise(entry));
    // The save place's own files at the top, or inside one folder.
    const files = [];
    let note = null;
    for (const entry of wanted) {
      const name = entry.filename.split('/').pop();
      if (!name || name.startsWith('.') || /[\\:]/.test(name) || entry.filename.split('/').length > 2) {
        throw new Error(_('%s holds %s, which is not a file of a save place', zipFile.name, entry.filename));
      }
      if (entry.uncompressedSize > largestFile) throw new Error(_('%s: %s is too large for a save', zipFile.name, name));
      if (name === gameNote) {
        if (entry.uncompressedSize <= largestNote) note = entry;
      } else if (!notKept(name)) {
        files.push(entry);
      }
    }
    if (files.length === 0) throw new Error(_('%s holds no saves', zipFile.name));
    const taken = [];
    for (const entry of files) {
      taken.push({ name: entry.filename.split('/').pop(), bytes: await entry.getData(new zip.Uint8ArrayWriter()),
                   mtime: entry.lastModDate ? entry.lastModDate.getTime() : Date.now() });
    }
    let said = null;
    if (note) {
      try {
        const parsed = JSON.parse(new TextDecoder().decode(await note.getData(new zip.Uint8ArrayWriter())));
        if (parsed && typeof parsed === 'object') said = parsed;
      } catch (error) {
        said = null;  // a note that does not parse names nothing
      }
    }
    return { files: taken, note: said };
  }

  // The slots (1 to 3) `files` would fill over a filled slot of `game`
  // that differs.
  async function slotsReplaced(game, files) {
    const before = await storedFiles(game);
    const filled = (bytes) => bytes && bytes.length > 0 && !binary(bytes.subarray(0, 16)).startsWith('NO DATA');
    const slots = [];
    for (const file of files) {
      const match = /^save_0([1-3])\.txt$/u.exec(file.name);
      const old = before.get(file.name);
      if (match && old && filled(old.bytes) && binary(old.bytes) !== binary(file.bytes)) slots.push(Number(match[1]));
    }
    return slots.sort();
  }

  // Takes `files` (from readZip) into the game's stored save place: a file
  // there of the same name is replaced, the read marks are joined with
  // those stored. The names taken.
  async function importFiles(game, files) {
    const db = await open();
    const transaction = db.transaction(storeName, 'readwrite');
    const store = transaction.objectStore(storeName);
    const marks = files.find((file) => file.name === marksName);
    for (const file of files) {
      if (file !== marks) {
        store.put({ bytes: file.bytes, mtime: file.mtime, stamp: newStamp() }, game + '/' + file.name);
      }
    }
    if (marks) await joinStored(store, game, marksLines(marks.bytes), null);
    await finished(transaction);
    if (channel) channel.postMessage({ game: game, names: files.map((file) => file.name) });
    return files.map((file) => file.name);
  }

  return { load, keep, exportZip, readZip, slotsReplaced, importFiles, folderOf, storedFiles, gameKey, adopt,
           safeName, isKey };
})();

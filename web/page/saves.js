// Each game's save place (the settings, the three slots with their
// thumbnails, the read marks: what --save-dir holds on the desktop) kept in
// the browser's IndexedDB. The engine writes in memory under
// /saves/<game>; each write it makes waits for keep(), which stores what
// changed in one transaction, so a write reported done survives a reload
// or a closed tab. A write the browser refuses (its quota is full) is
// undone in memory too: the game then shows what is stored, no more.
// Export and import carry a save place as a zip in the desktop's layout.
'use strict';

window.tategakiSaves = (function () {
  const _ = tategakiMessages._;
  const databaseName = 'tategaki-saves';
  const storeName = 'files';  // key: "<game>/<name>", value: { bytes, mtime }
  const root = '/saves';
  // The kit's log is the engine's diary, rewritten as it plays: not a save.
  const notKept = new Set(['Log.txt']);
  const largestFile = 64 * 1024 * 1024;

  let database = null;
  // What is stored for the game being played, by file name: { bytes,
  // mtime, ino }; ino, the node in memory that holds it, is not stored:
  // the engine replaces a file by a new one, so a new node is a change even
  // within the same millisecond.
  let stored = new Map();
  let playing = null;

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

  async function storedFiles(game) {
    const db = await open();
    const transaction = db.transaction(storeName, 'readonly');
    const range = IDBKeyRange.bound(game + '/', game + '/\uffff');
    const store = transaction.objectStore(storeName);
    const [keys, values] = await Promise.all([request(store.getAllKeys(range)), request(store.getAll(range))]);
    const files = new Map();
    keys.forEach((key, i) => files.set(key.slice(game.length + 1), values[i]));
    return files;
  }

  function filesInMemory(game) {
    const folder = folderOf(game);
    const files = new Map();
    for (const name of FS.readdir(folder)) {
      const path = folder + '/' + name;
      const info = FS.stat(path);
      if (FS.isFile(info.mode) && !notKept.has(name) && !name.includes('.tmp-')) {
        files.set(name, { mtime: info.mtime.getTime(), size: info.size, ino: info.ino, path: path });
      }
    }
    return files;
  }

  // Puts the game's stored files in memory, for the engine to find: its
  // folder then holds exactly what is stored.
  async function load(game) {
    playing = game;
    stored = await storedFiles(game);
    const folder = folderOf(game);
    FS.mkdirTree(folder);
    for (const name of FS.readdir(folder)) {
      if (FS.isFile(FS.stat(folder + '/' + name).mode)) FS.unlink(folder + '/' + name);
    }
    putBack(folder);
    return folder;
  }

  // Writes the stored files into the game's folder in memory.
  function putBack(folder) {
    for (const [name, file] of stored) {
      const path = folder + '/' + name;
      FS.writeFile(path, file.bytes);
      FS.utime(path, file.mtime, file.mtime);
      file.ino = FS.stat(path).ino;
    }
  }

  // Stores what the engine changed in the folder of the game being played;
  // false, with the folder put back as stored, when the browser refuses.
  async function keep() {
    if (!playing) return true;
    const now = filesInMemory(playing);
    const changes = [];
    for (const [name, file] of now) {
      const before = stored.get(name);
      if (!before || before.ino !== file.ino || before.mtime !== file.mtime || before.bytes.length !== file.size) {
        changes.push({ name: name, value: { bytes: FS.readFile(file.path), mtime: file.mtime }, ino: file.ino });
      }
    }
    const gone = [...stored.keys()].filter((name) => !now.has(name));
    if (changes.length === 0 && gone.length === 0) return true;
    try {
      const db = await open();
      const transaction = db.transaction(storeName, 'readwrite');
      const store = transaction.objectStore(storeName);
      for (const change of changes) store.put(change.value, playing + '/' + change.name);
      for (const name of gone) store.delete(playing + '/' + name);
      await finished(transaction);
    } catch (error) {
      undo(now);
      throw error;
    }
    for (const change of changes) stored.set(change.name, Object.assign({ ino: change.ino }, change.value));
    for (const name of gone) stored.delete(name);
    return true;
  }

  function undo(now) {
    const folder = folderOf(playing);
    for (const name of now.keys()) {
      if (!stored.has(name)) FS.unlink(folder + '/' + name);
    }
    putBack(folder);
  }

  // The game's save place as a zip, its files at the top as in the folder
  // --save-dir names.
  async function exportZip(game) {
    const writer = new zip.ZipWriter(new zip.BlobWriter('application/zip'), { useWebWorkers: false });
    const files = await storedFiles(game);
    for (const [name, file] of [...files].sort()) {
      await writer.add(name, new zip.Uint8ArrayReader(file.bytes), { lastModDate: new Date(file.mtime) });
    }
    return writer.close();
  }

  // Takes the files of a zip from exportZip (or of a desktop save place,
  // zipped) into the game's stored save place; a file there of the same
  // name is replaced. The names taken, or an error naming the problem.
  async function importZip(game, zipFile) {
    let entries;
    try {
      entries = await new zip.ZipReader(new zip.BlobReader(zipFile), { useWebWorkers: false }).getEntries();
    } catch (error) {
      throw new Error(_('%s is not a zip archive that can be read (%s)', zipFile.name, error.message || error));
    }
    const files = entries.filter((entry) => !entry.directory);
    // The save place's own files at the top, or inside one folder.
    const names = files.map((entry) => entry.filename.split('/').pop());
    for (const [i, entry] of files.entries()) {
      const name = names[i];
      if (!name || name.startsWith('.') || /[\\:]/.test(name) || entry.filename.split('/').length > 2) {
        throw new Error(_('%s holds %s, which is not a file of a save place', zipFile.name, entry.filename));
      }
      if (entry.uncompressedSize > largestFile) throw new Error(_('%s: %s is too large for a save', zipFile.name, name));
    }
    if (files.length === 0) throw new Error(_('%s holds no saves', zipFile.name));
    const taken = [];
    for (const [i, entry] of files.entries()) {
      taken.push({ name: names[i], bytes: await entry.getData(new zip.Uint8ArrayWriter()),
                   mtime: entry.lastModDate ? entry.lastModDate.getTime() : Date.now() });
    }
    const db = await open();
    const transaction = db.transaction(storeName, 'readwrite');
    for (const file of taken) {
      transaction.objectStore(storeName).put({ bytes: file.bytes, mtime: file.mtime }, game + '/' + file.name);
    }
    await finished(transaction);
    return taken.map((file) => file.name);
  }

  return { load, keep, exportZip, importZip, folderOf, storedFiles };
})();

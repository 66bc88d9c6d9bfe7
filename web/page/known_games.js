// The games the reader has opened in this browser, to play again: by
// title, with what was opened (a folder or a zip) and, where the browser
// can keep one (the file system access API), its handle, so that playing
// again asks only for permission. Kept in IndexedDB; nothing leaves it.
'use strict';

window.tategakiKnownGames = (function () {
  const databaseName = 'tategaki-games';
  // key: the game's key (its save place's); value: { key, name, title, kind,
  // handle, lastPlayed }, name: the folder's or zip's (pages before keyed
  // games kept none: their key was the name).
  const storeName = 'games';
  let database = null;

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  async function open() {
    if (database) return database;
    const opening = indexedDB.open(databaseName, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore(storeName, { keyPath: 'key' });
    database = await request(opening);
    return database;
  }

  // Newest first.
  async function list() {
    const db = await open();
    const games = await request(db.transaction(storeName, 'readonly').objectStore(storeName).getAll());
    for (const game of games) game.name = game.name || game.key;
    return games.sort((a, b) => (b.lastPlayed || 0) - (a.lastPlayed || 0));
  }

  async function get(key) {
    const db = await open();
    return request(db.transaction(storeName, 'readonly').objectStore(storeName).get(key));
  }

  // Records a game as played now; fields left out keep what was stored.
  async function remember(game) {
    const before = (await get(game.key)) || {};
    const record = Object.assign({ title: game.key, kind: 'folder', handle: null }, before, game,
                                 { lastPlayed: Date.now() });
    const db = await open();
    try {
      await request(db.transaction(storeName, 'readwrite').objectStore(storeName).put(record));
    } catch (error) {
      // A handle this browser cannot keep: the game is listed without it.
      record.handle = null;
      await request(db.transaction(storeName, 'readwrite').objectStore(storeName).put(record));
    }
  }

  async function forget(key) {
    const db = await open();
    await request(db.transaction(storeName, 'readwrite').objectStore(storeName).delete(key));
  }

  async function setTitle(key, title) {
    const game = await get(key);
    if (!game || !title || game.title === title) return;
    game.title = title;
    const db = await open();
    await request(db.transaction(storeName, 'readwrite').objectStore(storeName).put(game));
  }

  return { list, get, remember, forget, setTitle };
})();

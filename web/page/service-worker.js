// Keeps the application (the page, the engine, the font and the demo, when
// the page has one) so
// that the page opens, and installs as an app, without a network. A
// reader's own games are never kept here. scripts/web writes the build's
// digest in place of @BUILD@: a new build is a new cache, and the old one
// is dropped once the new one is in use.
'use strict';

const cacheName = 'tategaki-@BUILD@';
const application = ['./', 'index.html', 'page.js', 'page.css', 'messages.js', 'locale/ja.js',
                     'game_files.js', 'saves.js', 'known_games.js', 'text_pane.js', 'vendor/zip.js', 'manifest.webmanifest', 'tategaki-web.js', 'tategaki-web.wasm',
                     'fonts/ipag.ttf', 'icons/tategaki.svg', 'icons/tategaki-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    await cache.addAll(application);
    const list = await fetch('game/files.json');
    if (list.ok) {
      const names = await list.clone().json();
      await cache.put('game/files.json', list);
      await cache.addAll(names.map((name) => 'game/' + encodeURI(name)));
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('tategaki-') && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// What is kept is answered from here (the page whatever its query); the
// rest goes to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    return (await cache.match(event.request, { ignoreSearch: true })) || fetch(event.request);
  })());
});

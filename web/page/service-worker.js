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

// Each file from the server itself, past the browser's HTTP cache: a host
// may let the browser keep a file for hours, and a new build installed
// within them would otherwise keep the previous build's copy under its
// own name.
async function fresh(url) {
  const response = await fetch(new Request(url, { cache: 'reload' }));
  if (!response.ok) throw new Error(url + ': ' + response.status);
  return response;
}

// All fetched before any is kept, as cache.addAll does: a build is kept
// whole or not at all.
async function keep(cache, urls) {
  const responses = await Promise.all(urls.map(fresh));
  await Promise.all(responses.map((response, i) => cache.put(urls[i], response)));
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    await keep(cache, application);
    const list = await fetch(new Request('game/files.json', { cache: 'reload' }));
    if (list.ok) {
      const names = await list.clone().json();
      await cache.put('game/files.json', list);
      await keep(cache, names.map((name) => 'game/' + encodeURI(name)));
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

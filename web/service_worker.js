// The pages' files kept for offline use: every file of this folder the
// pages fetch is answered from the cache named below once it is there, and
// kept there when it is fetched. The name carries the build's version: a new
// version's worker takes over and deletes the caches of older ones. The
// program's saves are in IndexedDB, which this worker never touches, so they
// outlive every update.
//
// A page tells the worker, once it runs, which files it fetched before the
// worker controlled it (its first visit); the worker keeps those too.
const PREFIX = '@KENGINE_WEB_CACHE_PREFIX@';
const CACHE = PREFIX + '@KENGINE_WEB_CACHE_VERSION@';

self.addEventListener('install', () => self.skipWaiting());

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

function ours(url) {
  const u = new URL(url);
  return u.origin === self.location.origin && u.pathname.startsWith(new URL('./', self.location).pathname);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !ours(request.url)) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    // A page's address may carry a query (?replay=...): the page is the same.
    cache.match(request, { ignoreSearch: request.mode === 'navigate' }).then((kept) => kept ||
      fetch(request).then((response) => {
        if (response.ok && response.type === 'basic') cache.put(request, response.clone());
        return response;
      }))));
});

self.addEventListener('message', (event) => {
  const urls = (event.data && event.data.keep || []).filter(ours);
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all(urls.map((url) =>
    cache.match(url, { ignoreSearch: true }).then((kept) => kept || cache.add(url).catch(() => null)))))
    .then(() => event.source && event.source.postMessage({ kept: urls.length })));
});

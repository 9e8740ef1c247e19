// The service worker: keeps this build's files so the game plays offline after its first load. The build
// writes the version (a hash of the files) and the list of files below; a new build is a new worker and
// a new cache, and the old cache goes once the new worker takes over.

const VERSION = "__SEALCAST_VERSION__";
const FILES = __SEALCAST_FILES__;
const CACHE = `sealcast-${VERSION}`;

self.addEventListener("install", (event) => {
  // Every file fresh from the server, not from the browser's HTTP cache, so the copy is this build's.
  const requests = FILES.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(requests))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("sealcast-") && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

// The build's files come from the cache (all of one build, never a mix); anything else from the network.
// The page's address matches whatever its query (?scene=kit).
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches
      .open(CACHE)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((hit) => hit || fetch(request)),
  );
});

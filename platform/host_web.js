// Runs inside sealcast.js before main. The save folder /save lives in the browser's IndexedDB (IDBFS):
// - one page at a time plays a save, as one run at a time holds a save folder on the desktop (there a
//   lock file does it; here a Web Lock, held for as long as the page is open): a second page is refused;
// - the stored copy is read in before the game starts, and a copy that cannot be read stops the start
//   (playing on an empty folder would write it over the stored game at the first save);
// - sealcastPersist, called after every committed write, writes the folder back, one write at a time,
//   with one more pass when writes came in the meantime.
Module.preRun = [].concat(Module.preRun || [], function () {
  function refuse(text) {
    err(text);
    if (Module.sealcastError) Module.sealcastError(text);
  }
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("sealcast-save");
  function load() {
    FS.syncfs(true, function (error) {
      if (error) return refuse("sealcast: cannot read the saved game from the browser's storage: " + error);
      removeRunDependency("sealcast-save");
    });
  }
  // Web Locks exist in secure contexts (https, localhost); elsewhere the page goes without.
  if (!(typeof navigator !== "undefined" && navigator.locks && navigator.locks.request)) return load();
  navigator.locks
    .request("sealcast-save", { ifAvailable: true }, function (lock) {
      if (!lock) return refuse("sealcast: save folder '/save' is in use by another sealcast run (another page of this game is open)");
      load();
      return new Promise(function () {});
    })
    .catch(function (error) {
      refuse("sealcast: cannot lock save folder '/save': " + error);
    });
});

Module.sealcastPersist = (function () {
  var busy = false;
  var again = false;
  function write() {
    busy = true;
    again = false;
    FS.syncfs(false, function (error) {
      busy = false;
      if (error) err("sealcast: cannot write the saved game to the browser's storage: " + error);
      if (again) write();
    });
  }
  return function () {
    if (busy) again = true;
    else write();
  };
})();

// Runs inside sealcast.js before main: the save folder /save lives in the browser's IndexedDB (IDBFS).
// Its stored copy is read in before the game starts; sealcastPersist (called after every committed write)
// writes the folder back, one write at a time, with one more pass when writes came in the meantime.
Module.preRun = [].concat(Module.preRun || [], function () {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("sealcast-save");
  FS.syncfs(true, function (error) {
    if (error) {
      // Starting on an empty folder would write it over the stored game at the first save: the game
      // does not start, and the page says why.
      var text = "sealcast: cannot read the saved game from the browser's storage: " + error;
      err(text);
      if (Module.sealcastError) Module.sealcastError(text);
      return;
    }
    removeRunDependency("sealcast-save");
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

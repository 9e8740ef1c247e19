// The page around the game: it sets up the runtime (`Module`) before sealcast.js loads, turns the URL
// parameters into the game's command line, shows the loading bar and, when the game cannot go on, the
// reason in words; it keeps every touch for the game, starts the sound at the first touch, offers the
// page script interface `window.sealcast` and sets up the offline copy once the game runs.
//
// Sections:
//   Command line    the URL parameters the page passes on
//   Panels          loading bar and error panel
//   Screen          canvas size and touches that belong to the game
//   Sound           resuming the audio context at a touch
//   Runtime         the Module object and the script
//   Interface       window.sealcast
//   Offline         the service worker

(function () {
  "use strict";

  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const loadingFill = loading.querySelector(".fill");
  const loadingStatus = loading.querySelector(".status");
  const errorPanel = document.getElementById("error");
  const errorMessage = errorPanel.querySelector(".message");

  // Where the game writes what the page script interface reads.
  const TRACE_FILE = "/tmp/trace.jsonl";
  const EVENTS_FILE = "/save/events.jsonl";

  // ------------------------------------------------------------------------------------ Command line

  // The game's command line for the URL's query: ?scene=NAME|INDEX, ?seed=N and ?trace=1 become
  // --scene, --seed and --trace; nothing else is passed. The game checks the scene and the seed itself
  // (a bad one is reported like a bad command line); `problem` names a bad trace value.
  function commandLine(search) {
    const query = new URLSearchParams(search);
    const args = [];
    let problem = null;
    if (query.has("scene")) args.push("--scene", query.get("scene"));
    if (query.has("seed")) args.push("--seed", query.get("seed"));
    if (query.has("trace")) {
      const trace = query.get("trace");
      if (trace === "1") args.push("--trace", TRACE_FILE);
      else if (trace !== "0") problem = `The URL parameter trace must be 1 or 0, not "${trace}".`;
    }
    return { args, problem };
  }

  // ------------------------------------------------------------------------------------------ Panels

  let failed = false;
  let running = false;
  // Settles when the first frame is drawn, or fails with the reason the game cannot go on.
  let resolveReady;
  let rejectReady;
  const ready = new Promise((resolve, reject) => {
    resolveReady = resolve;
    rejectReady = reject;
  });
  ready.catch(() => {}); // a failure shows in the panel; a caller awaiting `ready` sees it too

  // The game's last lines on standard error, shown with an internal failure.
  const errorLines = [];

  function setProgress(fraction, text) {
    loadingFill.style.width = `${Math.round(Math.max(0, Math.min(1, fraction)) * 100)}%`;
    if (text !== undefined) loadingStatus.textContent = text;
  }

  // Shows why the game cannot go on, in place of the game; the first reason given stays.
  function fail(text) {
    if (failed) return;
    failed = true;
    errorMessage.textContent = text;
    errorPanel.hidden = false;
    loading.hidden = true;
    canvas.style.visibility = "hidden";
    rejectReady(new Error(text));
  }

  function withErrorLines(text) {
    const tail = errorLines.slice(-8).join("\n");
    return tail ? `${text}\n\n${tail}` : text;
  }

  // ------------------------------------------------------------------------------------------ Screen

  // The canvas covers the viewport; its drawing buffer has the device's pixels (CSS size times the
  // device pixel ratio), which are the game's screen pixels.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const width = Math.max(1, Math.round(box.width * ratio));
    const height = Math.max(1, Math.round(box.height * ratio));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }
  fitCanvas();
  window.addEventListener("resize", fitCanvas);
  window.addEventListener("orientationchange", fitCanvas);

  // Every touch is the game's: no scrolling, zooming, pull-to-refresh, selection, long-press menu or
  // mouse events made up from touches (the game takes the touches themselves).
  const keep = (event) => {
    if (event.cancelable) event.preventDefault();
  };
  const inErrorPanel = (event) => errorPanel.contains(event.target);
  document.addEventListener("touchmove", keep, { passive: false });
  canvas.addEventListener("touchstart", keep, { passive: false });
  canvas.addEventListener("touchend", keep, { passive: false });
  for (const type of ["gesturestart", "gesturechange", "gestureend", "dblclick"]) {
    document.addEventListener(type, keep, { passive: false });
  }
  document.addEventListener("contextmenu", keep);
  document.addEventListener("selectstart", (event) => {
    if (!inErrorPanel(event)) keep(event);
  });
  canvas.addEventListener("webglcontextlost", (event) => {
    event.preventDefault();
    fail("The browser took the game's graphics away (the WebGL context was lost).");
  });

  // ------------------------------------------------------------------------------------------- Sound

  // Browsers start sound only after a touch, a click or a key. SDL's audio keeps its Web Audio context
  // in Module.SDL2.audioContext; every such input resumes it while it is not running (a phone may also
  // suspend it when the page goes to the background).
  function resumeSound() {
    const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state !== "running" && context.state !== "closed") {
      context.resume().catch(() => {});
    }
  }
  for (const type of ["touchstart", "touchend", "pointerdown", "pointerup", "mousedown", "keydown"]) {
    window.addEventListener(type, resumeSound, { capture: true, passive: true });
  }

  // ----------------------------------------------------------------------------------------- Runtime

  const { args, problem } = commandLine(window.location.search);

  // The data download reports "Downloading data... (LOADED/TOTAL)"; the files still to come are
  // counted by monitorRunDependencies.
  let dependencies = 0;
  window.Module = {
    canvas,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => {
      console.error(text);
      errorLines.push(text);
      if (errorLines.length > 50) errorLines.shift();
    },
    setStatus: (text) => {
      if (failed || running) return;
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m && Number(m[2]) > 0) setProgress(Number(m[1]) / Number(m[2]), "Loading");
      else if (!text) setProgress(1, "Starting");
    },
    monitorRunDependencies: (left) => {
      dependencies = Math.max(dependencies, left);
      if (!failed && !running && dependencies > 0 && left === 0) setProgress(1, "Starting");
    },
    // The game could not start or go on: bad input (a bad URL parameter, a stored database that does
    // not open) or an internal failure. The same message the desktop prints.
    sealcastError: (text) => fail(String(text)),
    // The first frame is on the screen.
    sealcastReady: () => {
      if (failed || running) return;
      running = true;
      loading.hidden = true;
      resolveReady();
      setUpOffline();
    },
    onAbort: (what) => fail(withErrorLines(`The game stopped because of an internal error: ${what}`)),
    onExit: (code) => {
      if (code !== 0) fail(withErrorLines(`The game stopped (exit code ${code}).`));
    },
  };

  // An error that nothing caught stops the game's frame loop; say so rather than freeze. The runtime's
  // own way of ending a call ("unwind") and a normal exit are not errors.
  window.addEventListener("error", (event) => {
    const error = event.error;
    if (error === "unwind" || (error && error.name === "ExitStatus" && error.status === 0)) return;
    fail(withErrorLines(`The game stopped because of an internal error: ${event.message || error}`));
  });

  if (problem) {
    fail(problem);
  } else if (typeof WebGL2RenderingContext === "undefined") {
    fail("This browser has no WebGL 2, which the game needs to draw.");
  } else {
    setProgress(0, "Loading");
    const script = document.createElement("script");
    script.src = "sealcast.js";
    script.async = true;
    script.onerror = () =>
      fail(
        navigator.onLine === false
          ? "The game's files could not be loaded: this device is offline and has no copy of the game yet."
          : "The game's script (sealcast.js) could not be loaded.",
      );
    document.body.appendChild(script);
  }

  // --------------------------------------------------------------------------------------- Interface

  function fileSystem() {
    const fs = window.Module && (Module.FS || window.FS);
    if (!fs || !Module.calledRun) throw new Error("sealcast is not running yet (await sealcast.ready)");
    return fs;
  }

  // The complete lines of a JSON-lines file, parsed; none when the file is not there.
  function readJsonLines(file) {
    const fs = fileSystem();
    if (!fs.analyzePath(file).exists) return [];
    const text = fs.readFile(file, { encoding: "utf8" });
    const end = text.lastIndexOf("\n");
    if (end < 0) return [];
    return text
      .slice(0, end)
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line));
  }

  // For tests and designers: see docs in the README ("Page script interface").
  window.sealcast = Object.freeze({
    // Settles when the first frame is drawn; rejects with the message when the game cannot start.
    ready,
    // The stored integers: {FirstStart, Level, Gold, levelCount}; null when no game runs.
    store() {
      fileSystem();
      return JSON.parse(Module.ccall("sealcast_store_json", "string", [], []));
    },
    // The analytics events sent so far, one object each, oldest first.
    events() {
      return readJsonLines(EVENTS_FILE);
    },
    // The trace records written so far (with ?trace=1; none otherwise).
    trace() {
      return readJsonLines(TRACE_FILE);
    },
  });

  // ----------------------------------------------------------------------------------------- Offline

  // Once the game runs, the service worker keeps a copy of this build for playing offline; it is set up
  // only then, so that it does not slow the first load.
  function setUpOffline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register("sw.js").catch((error) => {
      console.warn(`sealcast: no offline copy: ${error.message}`);
    });
  }
})();

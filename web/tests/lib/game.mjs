// One browser test's game: a server on a free port of 127.0.0.1 for a build folder, a browser with its
// own profile emulating a phone, and the page, with the steps a player's finger takes and the ways to
// see what the game did (its trace, store and events through window.sealcast).

import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { startServer } from "../../serve.mjs";
import { launchBrowser, phone, phonePage } from "./browser.mjs";
import { joystickGeometry, levelWidgetRect } from "./layout.mjs";
import { missingBuildFiles, testOutput, webBuild } from "./paths.mjs";

// How long one wait for the game may take: the browser draws with a software renderer.
export const waitLimit = 90_000;

// Skips the test when the web build is not there (`make web` makes it).
export function skipWithoutBuild(t, folder = webBuild) {
  const missing = missingBuildFiles(folder);
  if (missing.length === 0) return false;
  t.skip(`no web build in ${folder} (missing ${missing.join(", ")}); make web builds it`);
  return true;
}

export class Game {
  constructor(page, server, browser, log) {
    this.page = page;
    this.server = server;
    this.browser = browser;
    this.log = log;
    // device pixels to a CSS pixel, as the page's viewport has it
    this.ratio = page.viewport()?.deviceScaleFactor ?? phone.deviceScaleFactor;
  }

  // Opens the page with the URL query `query` ("?scene=kit"); resolves when it has loaded.
  async open(query = "") {
    await this.page.goto(`${this.server.url}index.html${query}`, { waitUntil: "load", timeout: waitLimit });
  }

  // Reloads the page as a player would.
  async reload() {
    await this.page.reload({ waitUntil: "load", timeout: waitLimit });
  }

  // Waits for the first drawn frame; throws with the page's message when the game could not start.
  async ready() {
    const outcome = await this.page.evaluate(
      (limit) =>
        Promise.race([
          window.sealcast.ready.then(
            () => ({ ok: true }),
            (error) => ({ ok: false, message: error.message }),
          ),
          new Promise((resolve) => setTimeout(() => resolve({ ok: false, message: "no first frame in time" }), limit)),
        ]),
      waitLimit,
    );
    if (!outcome.ok) throw new Error(`the game did not start: ${outcome.message}`);
  }

  // What the error panel says ("" while it is hidden).
  async errorText() {
    return this.page.evaluate(() => {
      const panel = document.getElementById("error");
      return panel.hidden ? "" : panel.querySelector(".message").textContent;
    });
  }

  // Waits for the error panel and returns its message.
  async waitForError() {
    await this.page.waitForFunction(() => !document.getElementById("error").hidden, { timeout: waitLimit, polling: 100 });
    return this.errorText();
  }

  // The game's screen in pixels (the canvas's drawing buffer).
  async screen() {
    return this.page.evaluate(() => ({ width: Module.canvas.width, height: Module.canvas.height }));
  }

  // Frames drawn so far.
  async frames() {
    return this.page.evaluate(() => Module.ccall("sealcast_frame_count", "number", [], []));
  }

  // Waits until `count` more frames have been drawn.
  async waitFrames(count) {
    const target = (await this.frames()) + count;
    await this.page.waitForFunction((n) => Module.ccall("sealcast_frame_count", "number", [], []) >= n, {
      timeout: waitLimit,
      polling: 10,
    }, target);
  }

  async store() {
    return this.page.evaluate(() => window.sealcast.store());
  }

  async events() {
    return this.page.evaluate(() => window.sealcast.events());
  }

  async trace() {
    return this.page.evaluate(() => window.sealcast.trace());
  }

  // Waits until the browser's storage (IndexedDB, as Emscripten's IDBFS keeps the save folder: one record
  // a path with the file's time) holds every file of /save as the game last wrote it.
  async waitForSaved() {
    await this.page.waitForFunction(
      async () => {
        const fs = window.Module.FS || window.FS;
        const files = fs.readdir("/save").filter((n) => n !== "." && n !== ".." && fs.isFile(fs.stat(`/save/${n}`).mode));
        const stored = await new Promise((resolve, reject) => {
          const open = indexedDB.open("/save");
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const db = open.result;
            if (!db.objectStoreNames.contains("FILE_DATA")) return resolve({});
            const times = {};
            const cursor = db.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor();
            cursor.onsuccess = () => {
              const c = cursor.result;
              if (!c) {
                db.close();
                return resolve(times);
              }
              times[c.key] = c.value.timestamp.getTime();
              c.continue();
            };
            cursor.onerror = () => reject(cursor.error);
          };
        });
        return files.every((n) => stored[`/save/${n}`] === fs.stat(`/save/${n}`).mtime.getTime());
      },
      { timeout: waitLimit, polling: 200 },
    );
  }

  // Waits for the first trace record from frame `since` on whose fields have the values of `match`
  // ({event: "active", object: "Menu", active: false}; a list of values takes any of them) and returns it.
  async waitForRecord(match, since = 0) {
    const handle = await this.page.waitForFunction(
      (want, from) => {
        const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
        const fits = (value, wanted) => (Array.isArray(wanted) ? wanted.some((w) => same(value, w)) : same(value, wanted));
        return window.sealcast.trace().find((r) => r.frame >= from && Object.entries(want).every(([k, v]) => fits(r[k], v)));
      },
      { timeout: waitLimit, polling: 100 },
      match,
      since,
    );
    return handle.jsonValue();
  }

  // The state of the game's Web Audio context ("running", "suspended"; "none" without one).
  async sound() {
    return this.page.evaluate(() => window.Module.SDL2?.audioContext?.state ?? "none");
  }

  // Stops the sound as a phone does when the page goes to the background; a touch has to start it again.
  async suspendSound() {
    await this.page.evaluate(() => window.Module.SDL2.audioContext.suspend());
  }

  // --------------------------------------------------------------------------------- the finger

  // A finger on the screen at screen pixel (x, y): each of press and release lasts a few frames, as a
  // real tap spans frames.
  async tap(x, y) {
    const finger = await this.page.touchscreen.touchStart(x / this.ratio, y / this.ratio);
    await this.waitFrames(3);
    await finger.end();
    await this.waitFrames(3);
  }

  // A tap on the centre of a level widget ("Canvas/Menu/Play").
  async tapWidget(level, objectPath) {
    const screen = await this.screen();
    const r = levelWidgetRect(level, objectPath, screen.width, screen.height);
    await this.tap(r.x + r.width / 2, r.y + r.height / 2);
  }

  // One stroke on the level's joystick, dragged by a finger from its centre to its rim along
  // `direction` ([1, 0] right, [0, 1] up) and let go there.
  async stroke(level, direction) {
    const screen = await this.screen();
    const stick = joystickGeometry(level, screen.width, screen.height);
    const at = (f) => [(stick.x + direction[0] * stick.travel * f) / this.ratio, (stick.y - direction[1] * stick.travel * f) / this.ratio];
    const finger = await this.page.touchscreen.touchStart(...at(0));
    await this.waitFrames(3);
    for (const f of [0.35, 0.7, 1.0]) {
      await finger.move(...at(f));
      await this.waitFrames(2);
    }
    await this.waitFrames(2);
    await finger.end();
    await this.waitFrames(3);
  }

  // A seal: two strokes.
  async seal(level, first, second) {
    await this.stroke(level, first);
    await this.stroke(level, second);
  }

  // A PNG of the page as the phone shows it.
  async screenshot() {
    return Buffer.from(await this.page.screenshot({ type: "png" }));
  }

  // Keeps a screenshot, the browser's log and the trace as build/web-test-output/NAME.{png,log,trace.jsonl};
  // returns where, for the failure's message.
  async keepEvidence(name) {
    const base = path.join(testOutput, name.replace(/[^A-Za-z0-9_.-]+/g, "_"));
    mkdirSync(testOutput, { recursive: true });
    const shot = await this.screenshot().catch(() => null);
    if (shot) writeFileSync(`${base}.png`, shot);
    writeFileSync(`${base}.log`, this.log.join("\n") + "\n");
    const trace = await this.trace().catch(() => []);
    if (trace.length > 0) writeFileSync(`${base}.trace.jsonl`, trace.map((r) => JSON.stringify(r)).join("\n") + "\n");
    return base;
  }
}

// A step of a test as a subtest of `t` that keeps the browser's evidence when it fails.
export function step(t, game, name, body) {
  return t.test(name, async () => {
    try {
      await body();
    } catch (error) {
      error.message += `\n(what the browser showed: ${await game.keepEvidence(`${t.name} - ${name}`)}.*)`;
      throw error;
    }
  });
}

// Runs `body(game)` against a server for `folder` and a fresh phone browser, then closes both. When the
// body fails, what the browser showed goes to build/web-test-output/ (Game.keepEvidence).
export async function withGame(t, body, { folder = webBuild } = {}) {
  const server = await startServer(folder);
  const { browser, close } = await launchBrowser();
  const log = [];
  try {
    const page = await phonePage(browser);
    page.on("console", (m) => log.push(`[${m.type()}] ${m.text()}`));
    page.on("pageerror", (e) => log.push(`[page error] ${e.message}`));
    const game = new Game(page, server, browser, log);
    try {
      await body(game);
    } catch (error) {
      error.message += `\n(what the browser showed: ${await game.keepEvidence(t.fullName ?? t.name)}.*)`;
      throw error;
    }
  } finally {
    await close();
    await server.close();
  }
}

// The page's own parts: the server's content types and paths, the page step's service worker version,
// the manifest and icons, the touches the page keeps for the game, and what it says when the game
// cannot start. Most need only the page's files (a folder the page step fills); the game's own answers
// to bad URL parameters need the whole build.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startServer } from "../serve.mjs";
import { skipWithoutBuild, withGame } from "./lib/game.mjs";
import { repoRoot } from "./lib/paths.mjs";

function tempFolder(t, prefix) {
  const folder = mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Runs the page step into `folder`; returns the service worker's version.
function makePage(folder) {
  execFileSync("python3", [path.join(repoRoot, "scripts/make_web_page.py"), path.join(repoRoot, "web"), folder], { stdio: "pipe" });
  const worker = readFileSync(path.join(folder, "sw.js"), "utf8");
  return { version: /const VERSION = "([0-9a-f]+)"/.exec(worker)?.[1], files: JSON.parse(/const FILES = (\[.*\]);/.exec(worker)[1]) };
}

test("the server gives each file its content type and stays inside its folder", async (t) => {
  const folder = tempFolder(t, "sealcast-serve-");
  mkdirSync(path.join(folder, "icons"));
  const files = {
    "index.html": "text/html",
    "sealcast.js": "text/javascript",
    "sealcast.wasm": "application/wasm",
    "sealcast.data": "application/octet-stream",
    "manifest.webmanifest": "application/manifest+json",
    "page.css": "text/css",
    "icons/icon-192.png": "image/png",
  };
  for (const name of Object.keys(files)) writeFileSync(path.join(folder, name), `contents of ${name}`);
  writeFileSync(path.join(path.dirname(folder), "outside.txt"), "outside");
  t.after(() => rmSync(path.join(path.dirname(folder), "outside.txt"), { force: true }));

  const server = await startServer(folder);
  t.after(() => server.close());
  assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  for (const [name, type] of Object.entries(files)) {
    const response = await fetch(server.url + name);
    assert.equal(response.status, 200, name);
    assert.equal(response.headers.get("content-type").split(";")[0], type, name);
    assert.equal(await response.text(), `contents of ${name}`);
  }
  const root = await fetch(server.url);
  assert.equal(await root.text(), "contents of index.html");
  for (const bad of ["../outside.txt", "%2e%2e/outside.txt", "icons/..%2f..%2foutside.txt", "%E0%A4%A", "nothing.js"]) {
    const response = await fetch(server.url + bad);
    assert.ok(response.status === 400 || response.status === 404, `${bad}: ${response.status}`);
    assert.notEqual(await response.text(), "outside");
  }
  assert.equal((await fetch(server.url + "index.html", { method: "POST" })).status, 405);
});

test("the page step's service worker lists the build and takes its version from the files", (t) => {
  const folder = tempFolder(t, "sealcast-page-");
  for (const name of ["sealcast.js", "sealcast.wasm", "sealcast.data"]) writeFileSync(path.join(folder, name), name);
  const first = makePage(folder);
  assert.match(first.version, /^[0-9a-f]{16}$/);
  assert.deepEqual(first.files.slice().sort(), [
    "./",
    "icons/icon-192.png",
    "icons/icon-512.png",
    "index.html",
    "manifest.webmanifest",
    "page.css",
    "page.js",
    "sealcast.data",
    "sealcast.js",
    "sealcast.wasm",
  ]);
  assert.equal(makePage(folder).version, first.version, "the same build got another version");
  writeFileSync(path.join(folder, "sealcast.data"), "other assets");
  assert.notEqual(makePage(folder).version, first.version, "changed assets kept the version");
});

test("the manifest: name, portrait, full screen and both icons", () => {
  const manifest = JSON.parse(readFileSync(path.join(repoRoot, "web/manifest.webmanifest"), "utf8"));
  assert.equal(manifest.name, "sealcast");
  assert.equal(manifest.display, "fullscreen");
  assert.equal(manifest.orientation, "portrait");
  assert.equal(manifest.start_url, "./");
  for (const size of [192, 512]) {
    const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
    assert.ok(icon, `no ${size} icon`);
    const png = readFileSync(path.join(repoRoot, "web", icon.src));
    assert.equal(png.toString("latin1", 1, 4), "PNG");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
  }
});

test("the page keeps every touch for the game and says in words when the game's files are missing", async (t) => {
  // the page's files alone: no game to load
  const folder = tempFolder(t, "sealcast-page-only-");
  makePage(folder);
  await withGame(
    t,
    async (game) => {
      await game.open();
      const message = await game.waitForError();
      assert.match(message, /sealcast\.js/);
      const page = await game.page.evaluate(() => {
        const style = (e) => getComputedStyle(e);
        const canvas = document.getElementById("canvas");
        const fire = (target, event) => {
          target.dispatchEvent(event);
          return event.defaultPrevented;
        };
        const touch = (type) =>
          new TouchEvent(type, {
            cancelable: true,
            bubbles: true,
            touches: [new Touch({ identifier: 1, target: canvas, clientX: 100, clientY: 100 })],
          });
        return {
          viewport: document.querySelector('meta[name="viewport"]').content,
          touchAction: [style(document.documentElement).touchAction, style(document.body).touchAction, style(canvas).touchAction],
          overscroll: style(document.body).overscrollBehaviorY,
          select: style(document.body).userSelect,
          buffer: [canvas.width, canvas.height],
          contextMenu: fire(canvas, new MouseEvent("contextmenu", { cancelable: true, bubbles: true })),
          touchStart: fire(canvas, touch("touchstart")),
          touchMove: fire(canvas, touch("touchmove")),
          doubleTap: fire(canvas, new MouseEvent("dblclick", { cancelable: true, bubbles: true })),
          select_: fire(canvas, new Event("selectstart", { cancelable: true, bubbles: true })),
        };
      });
      assert.match(page.viewport, /user-scalable=no/);
      assert.match(page.viewport, /width=device-width/);
      assert.deepEqual(page.touchAction, ["none", "none", "none"]);
      assert.equal(page.overscroll, "none");
      assert.equal(page.select, "none");
      assert.deepEqual(page.buffer, [1080, 1920]);
      assert.deepEqual(
        [page.contextMenu, page.touchStart, page.touchMove, page.doubleTap, page.select_],
        [true, true, true, true, true],
      );
    },
    { folder },
  );
});

test("a bad trace parameter is named on the page", async (t) => {
  const folder = tempFolder(t, "sealcast-page-only-");
  makePage(folder);
  await withGame(
    t,
    async (game) => {
      await game.open("?trace=yes");
      assert.equal(await game.waitForError(), 'The URL parameter trace must be 1 or 0, not "yes".');
    },
    { folder },
  );
});

// The game checks the scene and the seed as it checks its command line, and the page shows its words.
const badParameters = [
  { query: "?seed=soon", says: /seed/ },
  { query: "?scene=nowhere", says: /nowhere/ },
  { query: "?scene=99", says: /99/ },
];

for (const c of badParameters) {
  test(`the game's message for ${c.query} is on the page`, async (t) => {
    if (skipWithoutBuild(t)) return;
    await withGame(t, async (game) => {
      await game.open(c.query);
      assert.match(await game.waitForError(), c.says);
    });
  });
}

test("a loading bar fills while the game's files download and goes when the game is drawn", async (t) => {
  if (skipWithoutBuild(t)) return;
  await withGame(t, async (game) => {
    // a slow line, so that the download takes a few seconds
    const cdp = await game.page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 20, downloadThroughput: 3_000_000, uploadThroughput: 1_000_000 });
    await game.page.goto(`${game.server.url}index.html`, { waitUntil: "domcontentloaded" });
    const seen = new Set();
    for (let i = 0; i < 600; ++i) {
      const bar = await game.page.evaluate(() =>
        document.getElementById("loading").hidden ? null : document.querySelector("#loading .fill").style.width,
      );
      if (bar === null) break;
      seen.add(bar);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await game.ready();
    const between = [...seen].map((w) => parseFloat(w)).filter((w) => w > 0 && w < 100);
    assert.ok(between.length >= 2, `the bar showed only ${[...seen].join(", ")}`);
    assert.equal(await game.page.evaluate(() => document.getElementById("loading").hidden), true);
  });
});

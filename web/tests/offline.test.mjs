// The offline copy: after the first load the game starts with no server, and a new build's copy takes
// the place of the old one.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { skipWithoutBuild, waitLimit, withGame } from "./lib/game.mjs";
import { repoRoot, webBuild } from "./lib/paths.mjs";

// A copy of the build that the test may stop serving and change.
function copyOfBuild(t) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "sealcast-web-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  cpSync(webBuild, folder, { recursive: true });
  return folder;
}

// The build's version and the files its service worker keeps.
function builtWorker(folder) {
  const text = readFileSync(path.join(folder, "sw.js"), "utf8");
  const version = /const VERSION = "([0-9a-f]+)"/.exec(text);
  const files = /const FILES = (\[.*\]);/.exec(text);
  assert.ok(version && files, "sw.js carries no build version or file list");
  return { version: version[1], files: JSON.parse(files[1]) };
}

// Waits until the page's origin holds exactly the offline copy of `build`, every file of it, kept by
// an active service worker.
async function waitForOfflineCopy(page, build) {
  await page.waitForFunction(
    async (version, count) => {
      const keys = await caches.keys();
      if (keys.length !== 1 || keys[0] !== `sealcast-${version}`) return false;
      const registration = await navigator.serviceWorker.getRegistration();
      if (!registration?.active) return false;
      return (await (await caches.open(keys[0])).keys()).length === count;
    },
    { timeout: waitLimit, polling: 200 },
    build.version,
    build.files.length,
  );
}

test("after the first load the game starts with the server gone", async (t) => {
  if (skipWithoutBuild(t)) return;
  const folder = copyOfBuild(t);
  await withGame(
    t,
    async (game) => {
      await game.open("?trace=1");
      await game.ready();
      await waitForOfflineCopy(game.page, builtWorker(folder));

      await game.server.close();
      await game.open("?trace=1");
      await game.ready();
      await game.waitForRecord({ event: "scene_load", name: "1" });
      assert.equal((await game.store()).Level, 1);
    },
    { folder },
  );
});

test("a new build's offline copy replaces the old one", async (t) => {
  if (skipWithoutBuild(t)) return;
  const folder = copyOfBuild(t);
  await withGame(
    t,
    async (game) => {
      await game.open();
      await game.ready();
      const first = builtWorker(folder);
      await waitForOfflineCopy(game.page, first);

      // The next build: one page file changed, the page step run again.
      const source = mkdtempSync(path.join(os.tmpdir(), "sealcast-page-"));
      t.after(() => rmSync(source, { recursive: true, force: true }));
      cpSync(path.join(repoRoot, "web"), source, {
        recursive: true,
        filter: (file) => !/node_modules|[\\/]tests([\\/]|$)/.test(path.relative(path.join(repoRoot, "web"), file)),
      });
      appendFileSync(path.join(source, "page.css"), "/* the next build */\n");
      execFileSync("python3", [path.join(repoRoot, "scripts/make_web_page.py"), source, folder], { stdio: "pipe" });
      const second = builtWorker(folder);
      assert.notEqual(second.version, first.version);

      // A load finds the new worker; it takes over and drops the old copy.
      await game.reload();
      await game.ready();
      await waitForOfflineCopy(game.page, second);
      await game.reload();
      await game.ready();
      const css = await game.page.evaluate(() => fetch("page.css").then((r) => r.text()));
      assert.ok(css.includes("the next build"), "the page still gets the old build's files");
    },
    { folder },
  );
});

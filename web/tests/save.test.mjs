// A stored database that does not open: the page says so in words and the stored bytes stay as they were.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { skipWithoutBuild, withGame } from "./lib/game.mjs";
import { repoRoot } from "./lib/paths.mjs";

// The browser keeps the save folder /save in the IndexedDB database named after it, one record a file
// (keyed by its path, with its time, mode and bytes) in the object store FILE_DATA: Emscripten's IDBFS.
const saveFile = "/save/save.db";

async function writeStoredFile(page, file, bytes) {
  await page.evaluate(
    (file, bytes) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("/save", 21);
        open.onupgradeneeded = () => {
          const store = open.result.createObjectStore("FILE_DATA");
          store.createIndex("timestamp", "timestamp", { unique: false });
        };
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction("FILE_DATA", "readwrite");
          const now = new Date();
          tx.objectStore("FILE_DATA").put({ timestamp: now, mode: 0o100666, contents: new Uint8Array(bytes) }, file);
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    file,
    bytes,
  );
}

async function readStoredFile(page, file) {
  return page.evaluate(
    (file) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("/save");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const get = db.transaction("FILE_DATA", "readonly").objectStore("FILE_DATA").get(file);
          get.onsuccess = () => {
            db.close();
            resolve(get.result?.contents ? Array.from(get.result.contents) : null);
          };
          get.onerror = () => reject(get.error);
        };
      }),
    file,
  );
}

const header = Buffer.from("SQLite format 3\0", "latin1");

// A real save written by the desktop program (`sealcast store set`), its second page overwritten.
function damagedSave() {
  const binary = process.env.SEALCAST_BINARY || path.join(repoRoot, "build/release/sealcast");
  if (!existsSync(binary)) return null;
  const folder = mkdtempSync(path.join(os.tmpdir(), "sealcast-save-"));
  try {
    execFileSync(binary, ["store", "set", "Level", "5", "--save-dir", folder], { stdio: "pipe" });
    const bytes = readFileSync(path.join(folder, "save.db"));
    const pageSize = bytes.readUInt16BE(16);
    bytes.fill(0xff, pageSize, pageSize + 40);
    return bytes;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const cases = [
  { name: "not a database at all", bytes: () => Buffer.from("these are not the bytes of a database\n".repeat(40)) },
  // a database header whose pages are missing
  { name: "a database cut short", bytes: () => Buffer.concat([header, Buffer.from([0x10, 0x00, 0x01, 0x01]), Buffer.alloc(80, 0x07)]) },
  { name: "a save with a damaged page", bytes: damagedSave },
];

for (const c of cases) {
  test(`a stored database that is ${c.name} gives the message and stays byte for byte`, async (t) => {
    if (skipWithoutBuild(t)) return;
    const bytes = c.bytes();
    if (!bytes) return t.skip("no desktop sealcast to write a save with (make build)");
    await withGame(t, async (game) => {
      // The origin's storage first, from a page of the same server, before the game's first load.
      await game.page.goto(`${game.server.url}storage-first`);
      await writeStoredFile(game.page, saveFile, [...bytes]);

      await game.open();
      const message = await game.waitForError();
      assert.match(message, /save database/);
      assert.ok(message.includes(saveFile), `the message names no ${saveFile}: ${message}`);
      const canvasShown = await game.page.evaluate(() => getComputedStyle(Module.canvas).visibility);
      assert.equal(canvasShown, "hidden");
      // whatever the game does after the message, the stored file is the one written
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.deepEqual(await readStoredFile(game.page, saveFile), [...bytes]);

      // and so it stays across a reload
      await game.reload();
      assert.match(await game.waitForError(), /save database/);
      assert.deepEqual(await readStoredFile(game.page, saveFile), [...bytes]);
    });
  });
}

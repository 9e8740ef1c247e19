// Where the checkout, the web build and the test output are.

import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

// The folder `make web` fills; SEALCAST_WEB_DIR names another.
export const webBuild = path.resolve(process.env.SEALCAST_WEB_DIR || path.join(repoRoot, "build/web"));

// Screenshots and browser logs of failed tests.
export const testOutput = path.join(repoRoot, "build/web-test-output");

// The files a complete web build has.
export const buildFiles = [
  "index.html",
  "page.js",
  "page.css",
  "manifest.webmanifest",
  "sw.js",
  "icons/icon-192.png",
  "icons/icon-512.png",
  "sealcast.js",
  "sealcast.wasm",
  "sealcast.data",
];

// The files of the build that are missing (none when it is complete).
export function missingBuildFiles(folder = webBuild) {
  return buildFiles.filter((f) => !existsSync(path.join(folder, f)));
}

// Runs browser test files with node's test runner, for ctest: node web/tests/run.mjs FILE...
// Says what is missing, and fails, when puppeteer-core (make web-test-deps) or the browser is not there.
// Tests that need the game skip themselves while there is no web build (make web).

import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

import { findChromium } from "./lib/browser.mjs";
import { missingBuildFiles, repoRoot, webBuild } from "./lib/paths.mjs";

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error("usage: node web/tests/run.mjs TEST_FILE...");
  process.exit(2);
}
if (!existsSync(path.join(repoRoot, "web/node_modules/puppeteer-core"))) {
  console.error("web tests: puppeteer-core is not installed (make web-test-deps runs npm ci in web/)");
  process.exit(1);
}
if (!findChromium()) {
  console.error("web tests: chromium-headless-shell not found (scripts/setup installs it)");
  process.exit(1);
}
const missing = missingBuildFiles();
if (missing.length > 0) console.log(`web tests: no complete web build in ${webBuild} (no ${missing.join(", ")}); the game's tests skip`);
const run = spawnSync(process.execPath, ["--test", "--test-reporter=spec", ...files], { stdio: "inherit", cwd: path.join(repoRoot, "web") });
process.exit(run.status ?? 1);

// web_frame: frames per second of level 20 with every enemy running, in headless Chromium (WebGL 2 on
// SwiftShader) at a phone viewport, against the desktop window's frame of the same level
// (bench_window_frame's BM_Level20Frame, run here in the same run); the ratio of their frame times.
// Also the size of the web build compressed with gzip and the time from navigation to the first drawn
// level-1 start menu.
//
// Usage: node web/bench/web_frame.mjs [--desktop PATH_TO_bench_window_frame] [--seconds S]

import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { startServer } from "../serve.mjs";
import { launchBrowser, phoneUserAgent } from "../tests/lib/browser.mjs";
import { Game } from "../tests/lib/game.mjs";
import { missingBuildFiles, webBuild } from "../tests/lib/paths.mjs";

// The desktop benchmark's window is 540 x 960 pixels; the phone here draws as many: 360 x 640 CSS pixels
// at a device pixel ratio of 1.5.
const viewport = { width: 360, height: 640, deviceScaleFactor: 1.5, isMobile: true, hasTouch: true, isLandscape: false };
const goals = { ratio: 1.5, gzipBytes: 4 * 1024 * 1024, startMs: 1500 };

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// ------------------------------------------------------------------------------------------ desktop

function desktopFrame(binary) {
  const run = spawnSync(binary, ["--benchmark_filter=^BM_Level20Frame/", "--benchmark_format=json"], {
    encoding: "utf8",
    maxBuffer: 16 * 1024 * 1024,
  });
  if (run.status !== 0) return { error: `${binary} failed: ${(run.stderr || "").trim().split("\n").pop()}` };
  let report;
  try {
    report = JSON.parse(run.stdout);
  } catch {
    return { error: `${binary} printed no benchmark report` };
  }
  const result = report.benchmarks?.find((b) => b.name.startsWith("BM_Level20Frame/"));
  if (!result || result.error_occurred) return { error: result?.error_message ?? "no BM_Level20Frame result" };
  const unit = { ns: 1e-6, us: 1e-3, ms: 1, s: 1000 }[result.time_unit] ?? 1;
  return { ms: result.real_time * unit, fps: result.fps, running: result.running, enemies: result.enemies };
}

// --------------------------------------------------------------------------------------------- size

function gzipSizes(folder) {
  const sizes = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else sizes.push({ name: path.relative(folder, file), raw: statSync(file).size, gzip: zlib.gzipSync(readFileSync(file), { level: 9 }).length });
    }
  };
  walk(folder);
  return sizes.sort((a, b) => b.gzip - a.gzip);
}

// ------------------------------------------------------------------------------------------ browser

// In a page, from its first script on: the time (ms since navigation) at which a frame was drawn after
// the level-1 scene was loaded, i.e. the first drawn start menu.
function watchForStartMenu() {
  window.__startMenuDrawnAt = null;
  const poll = () => {
    try {
      if (window.Module && Module.calledRun && window.sealcast) {
        const frames = Module.ccall("sealcast_frame_count", "number", [], []);
        const load = frames > 0 && window.sealcast.trace().find((r) => r.event === "scene_load" && r.name === "1");
        if (load && frames > load.frame) {
          window.__startMenuDrawnAt = performance.now();
          return;
        }
      }
    } catch {
      // not running yet
    }
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}

async function newPhonePage(context) {
  const page = await context.newPage();
  await page.setUserAgent(phoneUserAgent);
  await page.setViewport(viewport);
  return page;
}

// Navigation to the first drawn start menu, in ms; `page` decides cold (fresh context) or warm.
async function startTime(page, server) {
  await page.evaluateOnNewDocument(watchForStartMenu);
  const game = new Game(page, server, null, []);
  await game.open("?trace=1");
  await game.ready();
  await page.waitForFunction(() => window.__startMenuDrawnAt !== null, { timeout: 120_000, polling: 50 });
  return page.evaluate(() => window.__startMenuDrawnAt);
}

async function level20Frames(page, server, seconds) {
  const game = new Game(page, server, null, []);
  // The trace tells which enemies run; it writes a line only when something happens.
  await game.open("?scene=20&trace=1");
  await game.ready();
  // Past the opening fade, Play pressed by a touch, and a moment for the enemies to start running.
  await new Promise((r) => setTimeout(r, 1500));
  await game.tapWidget(20, "Canvas/Menu/Play");
  await new Promise((r) => setTimeout(r, 1000));
  // Play counts the level started in the store.
  if ((await game.store()).levelCount < 1) throw new Error("level 20 did not start at the touch on Play");

  const sample = () => page.evaluate(() => [Module.ccall("sealcast_frame_count", "number", [], []), performance.now()]);
  const [f0, t0] = await sample();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const [f1, t1] = await sample();
  const count = f1 - f0;
  const ms = (t1 - t0) / Math.max(count, 1);
  const running = (await game.trace()).filter((r) => r.event === "animator_param" && r.parameter === "Run" && r.value === true).length;
  return { frames: count, seconds: (t1 - t0) / 1000, ms, fps: 1000 / ms, screen: await game.screen(), running };
}

async function main() {
  const desktopBinary = option("--desktop", null);
  const seconds = Number(option("--seconds", "6"));
  const missing = missingBuildFiles();
  if (missing.length > 0) {
    console.log(`web_frame: no web build in ${webBuild} (no ${missing.join(", ")}); make web builds it`);
    return 0;
  }

  const desktop = desktopBinary ? desktopFrame(desktopBinary) : { error: "no --desktop benchmark given" };
  const server = await startServer(webBuild);
  // Frames are not held to the display's rate, so that the figure is the frame's own cost (the desktop
  // window's benchmark draws without vertical sync too).
  const { browser, close } = await launchBrowser(["--disable-frame-rate-limit", "--disable-gpu-vsync"]);
  let web;
  const cold = [];
  let warm = null;
  try {
    for (let i = 0; i < 3; ++i) {
      const context = await browser.createBrowserContext();
      cold.push(await startTime(await newPhonePage(context), server));
      if (i === 2) {
        // once more in the same context, from the offline copy (one page at a time holds the save)
        const page = (await context.pages())[0];
        await page.waitForFunction(async () => (await caches.keys()).length > 0 && !!(await navigator.serviceWorker.getRegistration())?.active, { timeout: 120_000, polling: 200 });
        await page.close();
        warm = await startTime(await newPhonePage(context), server);
      }
      await context.close();
    }
    const context = await browser.createBrowserContext();
    web = await level20Frames(await newPhonePage(context), server, seconds);
    await context.close();
  } finally {
    await close();
    await server.close();
  }

  const sizes = gzipSizes(webBuild);
  const gzipTotal = sizes.reduce((s, f) => s + f.gzip, 0);
  const rawTotal = sizes.reduce((s, f) => s + f.raw, 0);
  const mb = (b) => (b / (1024 * 1024)).toFixed(2);

  console.log(`web_frame: level 20 in headless Chromium (SwiftShader), ${web.screen.width}x${web.screen.height} pixels` +
    ` (${viewport.width}x${viewport.height} CSS at ${viewport.deviceScaleFactor})`);
  console.log(`  web      ${web.fps.toFixed(1)} fps, ${web.ms.toFixed(2)} ms a frame (${web.frames} frames in ${web.seconds.toFixed(1)} s, ${web.running} enemies set running)`);
  if (desktop.error) {
    console.log(`  desktop  not measured: ${desktop.error}`);
  } else {
    console.log(`  desktop  ${desktop.fps.toFixed(1)} fps, ${desktop.ms.toFixed(2)} ms a frame (window_frame BM_Level20Frame, ` +
      `540x960, ${desktop.running} of ${desktop.enemies} enemies running)`);
    const ratio = web.ms / desktop.ms;
    console.log(`  ratio    web / desktop frame time ${ratio.toFixed(2)} (goal <= ${goals.ratio})${ratio <= goals.ratio ? "" : "  ** over the goal **"}`);
  }
  console.log(`web_size: build/web ${mb(rawTotal)} MB, ${mb(gzipTotal)} MB with gzip -9 (goal <= 4 MB)` +
    `${gzipTotal <= goals.gzipBytes ? "" : "  ** over the goal **"}: ` +
    sizes.slice(0, 4).map((f) => `${f.name} ${mb(f.gzip)}`).join(", "));
  const coldMedian = median(cold);
  console.log(`web_start: navigation to the first drawn start menu: first load ${cold.map((c) => c.toFixed(0)).join(", ")} ms` +
    ` (median ${coldMedian.toFixed(0)} ms), from the offline copy ${warm === null ? "-" : warm.toFixed(0)} ms` +
    ` (goal <= ${goals.startMs} ms)${coldMedian <= goals.startMs ? "" : "  ** over the goal **"}`);
  return 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error(`web_frame: ${error.message}`);
    process.exit(1);
  },
);

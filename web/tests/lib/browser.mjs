// Debian's headless Chromium, driven over the DevTools protocol by puppeteer-core, as a phone: a touch
// screen, a portrait viewport and three device pixels to a CSS pixel. WebGL 2 runs on SwiftShader.

import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

// A phone's screen: 360 x 640 CSS pixels at a device pixel ratio of 3 draws 1080 x 1920 pixels, the
// level canvases' reference size.
export const phone = {
  width: 360,
  height: 640,
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  isLandscape: false,
};
export const phoneUserAgent =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/150.0.0.0 Mobile Safari/537.36";

// The browser to run: SEALCAST_CHROMIUM, else chromium-headless-shell on PATH or where Debian puts it.
export function findChromium() {
  const candidates = [];
  if (process.env.SEALCAST_CHROMIUM) candidates.push(process.env.SEALCAST_CHROMIUM);
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    if (dir) candidates.push(path.join(dir, "chromium-headless-shell"));
  }
  candidates.push("/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium-headless-shell");
  for (const file of candidates) {
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {
      // next one
    }
  }
  return null;
}

// Starts the browser with a profile of its own in a temporary folder (removed by close()); `extraArgs`
// are further command-line switches.
export async function launchBrowser(extraArgs = []) {
  const executablePath = findChromium();
  if (!executablePath) {
    throw new Error("chromium-headless-shell not found (scripts/setup installs it; SEALCAST_CHROMIUM names another)");
  }
  const profile = mkdtempSync(path.join(os.tmpdir(), "sealcast-chromium-"));
  const args = [
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
    // the page runs its frames as fast as the browser lets it, also while nothing looks at it
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
    ...extraArgs,
  ];
  // Chromium's sandbox refuses to run as root.
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath,
    headless: "shell",
    userDataDir: profile,
    args,
    defaultViewport: phone,
    protocolTimeout: 120_000,
  });
  const close = async () => {
    await browser.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, profile };
}

// A new tab set up as the phone.
export async function phonePage(browser) {
  const page = await browser.newPage();
  await page.setUserAgent(phoneUserAgent);
  await page.setViewport(phone);
  return page;
}

#!/usr/bin/env python3
"""Puts the web page's files into the web build folder and writes its service worker.

Copies the page (index.html, page.js, page.css, the manifest and the icons) from the page folder into the
build folder, then writes sw.js from the page folder's template with the build's version and the list of
files to keep offline. The version is a hash of every listed file's contents, so a build that changes any
of them gets a new cache and the old one is dropped.

Usage: scripts/make_web_page.py [PAGE_FOLDER [BUILD_FOLDER]]   (default: web build/web)
"""

import hashlib
import json
import pathlib
import shutil
import sys

# The page's own files, copied as they are.
PAGE_FILES = ["index.html", "page.js", "page.css", "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png"]
# The engine's files, written by the emscripten build.
ENGINE_FILES = ["sealcast.js", "sealcast.wasm", "sealcast.data"]
SERVICE_WORKER = "sw.js"


def build_version(folder, files):
    """A short hash of the listed files' names and contents."""
    total = hashlib.sha256()
    for name in sorted(files):
        total.update(name.encode() + b"\0" + hashlib.sha256((folder / name).read_bytes()).digest())
    return total.hexdigest()[:16]


def service_worker(template, version, files):
    text = template.read_text()
    for marker in ("__SEALCAST_VERSION__", "__SEALCAST_FILES__"):
        if marker not in text:
            raise SystemExit(f"make_web_page: {template}: the marker {marker} is missing")
    # "./" is the page by its folder's address, as the manifest's start_url opens it.
    listed = ["./"] + sorted(files)
    return text.replace("__SEALCAST_VERSION__", version).replace("__SEALCAST_FILES__", json.dumps(listed))


def main(argv):
    if len(argv) > 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    page = pathlib.Path(argv[1] if len(argv) > 1 else "web")
    out = pathlib.Path(argv[2] if len(argv) > 2 else "build/web")
    missing = [name for name in PAGE_FILES + [SERVICE_WORKER] if not (page / name).is_file()]
    if missing:
        print(f"make_web_page: {page}: missing {', '.join(missing)}", file=sys.stderr)
        return 2

    for name in PAGE_FILES:
        target = out / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(page / name, target)

    engine = [name for name in ENGINE_FILES if (out / name).is_file()]
    absent = sorted(set(ENGINE_FILES) - set(engine))
    if absent:
        print(f"make_web_page: note: {out} has no {', '.join(absent)} yet (the emscripten build writes them)",
              file=sys.stderr)
    files = PAGE_FILES + engine
    version = build_version(out, files)
    worker = out / SERVICE_WORKER
    partial = worker.with_suffix(".js.partial")
    partial.write_text(service_worker(page / SERVICE_WORKER, version, files))
    partial.replace(worker)
    print(f"make_web_page: {out}: page and service worker {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

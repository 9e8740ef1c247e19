// A small static file server for the web build, on 127.0.0.1 only: `make serve-web` runs it to try the
// game in a desktop browser, and the browser tests and the web benchmark start it on a free port.
//
// Usage: node web/serve.mjs FOLDER [--port N]    (port 8080 by default; 0 picks a free one)

import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

// Content types by file name ending. The browser compiles .wasm while it downloads only when it comes
// as application/wasm, and reads the manifest only as application/manifest+json.
export const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".webmanifest": "application/manifest+json; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".txt": "text/plain; charset=utf-8",
};

export function contentType(file) {
  return contentTypes[path.extname(file).toLowerCase()] ?? "application/octet-stream";
}

// The file under `root` that the URL path names, or null when the path leaves the folder or is not a
// proper path. A folder's path serves its index.html.
export function fileFor(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes("\0")) return null;
  const base = path.resolve(root);
  const file = path.resolve(base, "." + path.posix.normalize("/" + decoded));
  if (file !== base && !file.startsWith(base + path.sep)) return null;
  return decoded.endsWith("/") ? path.join(file, "index.html") : file;
}

async function respond(root, request, response) {
  const send = (status, text) => {
    response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-store" });
    response.end(request.method === "HEAD" ? undefined : text + "\n");
  };
  if (request.method !== "GET" && request.method !== "HEAD") return send(405, "method not allowed");
  const url = new URL(request.url ?? "/", "http://127.0.0.1");
  let file = fileFor(root, url.pathname);
  if (file === null) return send(400, "bad path");
  let info = await stat(file).catch(() => null);
  if (info?.isDirectory()) {
    file = path.join(file, "index.html");
    info = await stat(file).catch(() => null);
  }
  if (!info?.isFile()) return send(404, "not found: " + url.pathname);
  response.writeHead(200, {
    "Content-Type": contentType(file),
    "Content-Length": info.size,
    // Always asks again, so a new build shows at the next load; the service worker keeps the offline copy.
    "Cache-Control": "no-cache",
    "Last-Modified": info.mtime.toUTCString(),
  });
  if (request.method === "HEAD") return response.end();
  createReadStream(file).on("error", () => response.destroy()).pipe(response);
}

// Serves `root` on 127.0.0.1:`port` (0: a free port). Resolves to { url, port, close() }.
export function startServer(root, port = 0) {
  const server = http.createServer((request, response) => {
    respond(root, request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  // Connections are tracked so that close() does not wait for a browser's kept-alive sockets.
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const actual = server.address().port;
      resolve({
        url: `http://127.0.0.1:${actual}/`,
        port: actual,
        close: () =>
          new Promise((done) => {
            for (const s of sockets) s.destroy();
            if (!server.listening) return done();
            server.close(() => done());
          }),
      });
    });
  });
}

async function main(argv) {
  const args = argv.slice(2);
  let port = 8080;
  const folders = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === "--port") {
      port = Number(args[++i]);
      if (!Number.isInteger(port) || port < 0 || port > 65535) {
        console.error(`serve: --port: expected a port number, got "${args[i]}"`);
        return 2;
      }
    } else {
      folders.push(args[i]);
    }
  }
  if (folders.length !== 1) {
    console.error("usage: node web/serve.mjs FOLDER [--port N]");
    return 2;
  }
  const root = folders[0];
  const info = await stat(path.join(root, "index.html")).catch(() => null);
  if (!info?.isFile()) {
    console.error(`serve: ${root}/index.html not found (run make web first)`);
    return 2;
  }
  const server = await startServer(root, port).catch((error) => {
    console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    return null;
  });
  if (!server) return 1;
  console.log(`serving ${root} at ${server.url} (Ctrl-C stops)`);
  return null;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv).then((code) => {
    if (code !== null) process.exit(code);
  });
}

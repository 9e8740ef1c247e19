// Where the retained-UI widgets of a level lie on the screen, worked out from the scene files the way
// the engine lays them out: a canvas scaled by min(W / reference width, H / reference height), and in it
// each object's rectangle placed by its UiRect (anchors as fractions of the parent's rectangle, 0, 0 its
// top-left; pivot, position and size in reference pixels).

import { readFileSync } from "node:fs";
import path from "node:path";

import { repoRoot } from "./paths.mjs";

const assets = path.join(repoRoot, "assets");

function readJson(file) {
  return JSON.parse(readFileSync(path.join(assets, file), "utf8"));
}

function component(object, type) {
  return (object.components ?? []).find((c) => c.type === type);
}

function child(object, name) {
  return (object.children ?? []).find((c) => c.name === name);
}

function layoutIn(rect, parent) {
  const anchorMin = rect.anchor_min ?? [0.5, 0.5];
  const anchorMax = rect.anchor_max ?? [0.5, 0.5];
  const pivot = rect.pivot ?? [0.5, 0.5];
  const position = rect.position ?? [0, 0];
  const size = rect.size ?? [100, 100];
  const left = parent.x + anchorMin[0] * parent.width;
  const right = parent.x + anchorMax[0] * parent.width;
  const top = parent.y + anchorMin[1] * parent.height;
  const bottom = parent.y + anchorMax[1] * parent.height;
  const width = right - left + size[0];
  const height = bottom - top + size[1];
  const px = left + (right - left) * pivot[0] + position[0];
  const py = top + (bottom - top) * pivot[1] + position[1];
  return { x: px - pivot[0] * width, y: py - pivot[1] * height, width, height };
}

// The screen rectangle, in screen pixels, of the object at `objectPath` (names from the template's root,
// such as "Canvas/Menu/Play") in level `level`, on a screen of `width` x `height` pixels. The level
// scene's own settings of a UiRect on that path count.
export function levelWidgetRect(level, objectPath, width, height) {
  const scene = readJson(`scenes/${level}.json`);
  const placed = scene.objects.find((o) => o.template === "templates/level_common.json");
  if (!placed) throw new Error(`scene ${level} does not use the level template`);
  const template = readJson("templates/level_common.json").object;
  const overrides = placed.set ?? {};

  let object = template;
  let walked = "";
  let rect = null;
  let scale = 1;
  for (const name of objectPath.split("/")) {
    object = child(object, name);
    walked = walked ? `${walked}/${name}` : name;
    if (!object) throw new Error(`level template has no object ${walked}`);
    const canvas = component(object, "Canvas");
    if (canvas) {
      const [rw, rh] = canvas.reference_resolution ?? [0, 0];
      scale = rw > 0 && rh > 0 ? Math.min(width / rw, height / rh) : 1;
      rect = { x: 0, y: 0, width: width / scale, height: height / scale };
      continue;
    }
    if (!rect) continue; // above the canvas
    const own = component(object, "UiRect");
    if (own) rect = layoutIn({ ...own, ...(overrides[`${walked}:UiRect`] ?? {}) }, rect);
  }
  if (!rect) throw new Error(`${objectPath} is not under a canvas`);
  return { x: rect.x * scale, y: rect.y * scale, width: rect.width * scale, height: rect.height * scale, scale };
}

// The joystick's centre and its travel (how far the handle goes), in screen pixels.
export function joystickGeometry(level, width, height) {
  const r = levelWidgetRect(level, "Canvas/MagicUI/Joystick", width, height);
  const template = readJson("templates/level_common.json").object;
  const joystick = component(child(child(child(template, "Canvas"), "MagicUI"), "Joystick"), "Joystick");
  const reference = { width: r.width / r.scale, height: r.height / r.scale };
  const travel = joystick.radius > 0 ? joystick.radius : 0.5 * Math.min(reference.width, reference.height);
  return { x: r.x + r.width / 2, y: r.y + r.height / 2, travel: travel * r.scale };
}

// The animation preview panel's next-variant button (">"): x = W / 2, y = H / 4 + 7 H / 10 (both
// divisions truncating), 100 x 25 pixels.
export function previewNextButton(width, height) {
  return { x: width * 0.5, y: Math.floor(height / 4) + 7 * Math.floor(height / 10), width: 100, height: 25 };
}

// The character kit by URL, and a touch on its animation preview panel.

import assert from "node:assert/strict";
import { test } from "node:test";

import { skipWithoutBuild, withGame } from "./lib/game.mjs";
import { previewNextButton } from "./lib/layout.mjs";

test("the kit scene by URL; a touch on the preview panel's next button plays the next variant", async (t) => {
  if (skipWithoutBuild(t)) return;
  await withGame(t, async (game) => {
    await game.open("?scene=kit&trace=1");
    await game.ready();
    const loaded = await game.waitForRecord({ event: "scene_load", name: "kit" });
    assert.equal(loaded.index, 21);
    await game.waitFrames(5);

    const screen = await game.screen();
    const next = previewNextButton(screen.width, screen.height);
    const before = await game.frames();
    await game.tap(next.x + next.width / 2, next.y + next.height / 2);
    const pressed = await game.waitForRecord({ event: "gui", control: "button", text: ">" }, before);
    assert.deepEqual(pressed.rect, [next.x, next.y, next.width, next.height]);
    const variant = await game.waitForRecord({ event: "animator_param", parameter: "animationNumber" }, pressed.frame);
    assert.equal(variant.value, 2);
  });
});

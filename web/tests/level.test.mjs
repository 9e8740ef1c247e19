// Level 1 on a phone, by touch: the start menu is drawn, a touch on Play starts the level, a seal
// dragged on the joystick casts its spell, the win pays its gold, and after a reload the game goes on at
// the stored level with the stored gold.

import assert from "node:assert/strict";
import { test } from "node:test";

import { skipWithoutBuild, step, withGame } from "./lib/game.mjs";
import { levelWidgetRect } from "./lib/layout.mjs";
import { colourSummary, decodePng, pixelAt } from "./lib/png.mjs";

const right = [1, 0];
const left = [-1, 0];
// Right then left: the earth spikes, which strike every enemy in sight (no missile to miss, however long
// a frame takes on a loaded machine).
const earthSpikes = [right, left];

test("level 1 by touch, from the start menu to the win and on to level 2 after a reload", async (t) => {
  if (skipWithoutBuild(t)) return;
  await withGame(t, async (game) => {
    await game.open("?trace=1");
    await game.ready();
    const screen = await game.screen();

    await step(t, game, "the page fills the phone's screen at its pixel ratio", async () => {
      assert.deepEqual(screen, { width: 360 * 3, height: 640 * 3 });
    });

    await step(t, game, "the level-1 start menu is drawn", async () => {
      // past the white overlay's fade (2 alpha units a second): a second and a few frames, since a
      // frame counts at most a third of a second of game time
      await game.waitForRecord({ event: "scene_load", name: "1" });
      await new Promise((resolve) => setTimeout(resolve, 1200));
      await game.waitFrames(4);
      const image = decodePng(await game.screenshot());
      assert.equal(image.width, screen.width);
      const summary = colourSummary(image);
      assert.ok(summary.largestShare < 0.9, `one colour covers ${(summary.largestShare * 100).toFixed(1)}% of the screen`);
      assert.ok(summary.whiteShare < 0.5, `${(summary.whiteShare * 100).toFixed(1)}% of the screen is white`);
      assert.ok(summary.colours > 50, `only ${summary.colours} colours on the screen`);
      // The Play button's orange, near its left end (its label is in the middle).
      const play = levelWidgetRect(1, "Canvas/Menu/Play", screen.width, screen.height);
      const [r, g, b] = pixelAt(image, play.x + play.width * 0.1, play.y + play.height / 2);
      assert.ok(r > 180 && g > 70 && g < 170 && b < 90, `Play button's colour is ${[r, g, b]}, not orange`);
    });

    let played;
    await step(t, game, "a touch on Play starts the level and the sound", async () => {
      // The headless browser lets sound start without a touch; stopped here, only a touch starts it.
      await game.suspendSound();
      assert.equal(await game.sound(), "suspended");
      await game.tapWidget(1, "Canvas/Menu/Play");
      played = await game.waitForRecord({ event: "button", object: "Play" });
      await game.waitForRecord({ event: "active", object: "Menu", active: false }, played.frame);
      const starts = (await game.events()).filter((e) => e.event === "level_start");
      assert.equal(starts.length, 1);
      assert.equal(starts[0].params.level_name, "1");
      assert.equal(await game.sound(), "running");
    });

    let cast;
    await step(t, game, "a seal drawn on the joystick by touch casts its spell", async () => {
      // The first level's tutorial goes after two taps.
      await game.waitForRecord({ event: "active", object: "TutorialNew", active: true }, played.frame);
      const tutorialGone = async () => (await game.trace()).some((r) => r.object === "TutorialNew" && r.active === false);
      for (let taps = 0; taps < 6 && !(await tutorialGone()); ++taps) await game.tap(screen.width / 2, screen.height / 2);
      assert.ok(await tutorialGone(), "the tutorial stayed after six taps");
      const live = await game.waitForRecord({ event: "active", object: "MagicUI", active: true }, played.frame);
      const before = await game.frames();
      await game.suspendSound();
      await game.seal(1, ...earthSpikes);
      assert.equal(await game.sound(), "running", "the touches did not start the stopped sound again");
      cast = await game.waitForRecord({ event: "spawn", template: "templates/spell04.json" }, live.frame);
      assert.equal(cast.parent, "MagicResp");
      assert.ok(cast.frame >= before, "the spell came before the seal was drawn");
      const scrolled = await game.page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport.scale]);
      assert.deepEqual(scrolled, [0, 0, 1], "the drags moved or zoomed the page");
    });

    await step(t, game, "the won level pays its gold and stores the next level", async () => {
      const result = await game.waitForRecord({ event: "active", object: ["LevelComplete", "LevelLose"], active: true }, cast.frame);
      assert.equal(result.object, "LevelComplete", "the level was lost");
      await game.waitForRecord({ event: "store", key: "Gold", value: 10 }, cast.frame);
      assert.deepEqual(await game.store(), { FirstStart: 1, Level: 2, Gold: 10, levelCount: 1 });
      const finish = (await game.events()).find((e) => e.event === "level_finish");
      assert.equal(finish?.params.result, "win");
    });

    await step(t, game, "after a reload the stored level and gold are the new ones", async () => {
      // the save reaches the browser's storage a moment after the write
      await game.waitForSaved();
      await game.reload();
      await game.ready();
      await game.waitForRecord({ event: "scene_load", name: "2" });
      const store = await game.store();
      assert.equal(store.Level, 2);
      assert.equal(store.Gold, 10);
      // the events sent before the reload are still there
      const names = (await game.events()).map((e) => e.event);
      assert.deepEqual(names.slice(0, 2), ["level_start", "level_finish"]);
    });
  });
});

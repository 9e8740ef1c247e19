// Helper volumes made invisible when they wake.

#include "common/spell_world.h"

#include "level/Rotate.h"
#include "level/removeRender.h"

#include "platform/render.h"

#include <gtest/gtest.h>

using platform::ObjectRef;
using testing_support::SpellWorld;

// The template carries a collider and a rotation beside the renderer, so the test can tell
// switching off one component from switching off the whole object.
TEST(removeRender, SwitchesTheRendererOffWhenTheObjectWakesAndLeavesTheRest) {
    SpellWorld w;
    auto volume = w.make_template("Volume", {{"name", "Volume"},
                                             {"components",
                                              {{{"type", "Renderer"}, {"mesh", "box"}},
                                               {{"type", "BoxCollider"}, {"isTrigger", true}},
                                               {{"type", "Rotate"}, {"RotVector3", {0, 90, 0}}},
                                               {{"type", "removeRender"}}}}});
    const ObjectRef o = w.spawn(volume, {});
    // Woken on instantiation, before any frame.
    ASSERT_TRUE(o.get<platform::Renderer>());
    EXPECT_FALSE(o.get<platform::Renderer>()->enabled());
    w.frames(30);
    EXPECT_TRUE(o);
    EXPECT_FALSE(o.get<platform::Renderer>()->enabled());
    EXPECT_TRUE(o.get<platform::BoxCollider>()->enabled());
    // 90 degrees a second over 30 frames of 1/60 s makes 45, which shows that the object's other
    // behaviour still runs while it is invisible.
    EXPECT_NEAR(o.euler_angles().y, 45.0f, 1e-2);
}

TEST(removeRender, HiddenObjectKeepsItsRendererUntilItWakes) {
    SpellWorld w;
    const ObjectRef parent = w.tw.world->create_object("Panel");
    // The panel is hidden before the child is made, so the components added below do not wake as
    // they are added.
    parent.set_active(false);
    const ObjectRef o = w.tw.world->create_object("Volume", parent);
    o.add<platform::Renderer>();
    o.add<removeRender>();
    w.frames(3);
    EXPECT_TRUE(o.get<platform::Renderer>()->enabled());
    parent.set_active(true);
    // No frame is run in between: showing the parent wakes the child within set_active itself, so
    // the volume is never drawn.
    EXPECT_FALSE(o.get<platform::Renderer>()->enabled());
}

// What the shipped scenes put on screen: the level camera rides on the hero and sees the hands, the spell
// anchor and the enemy ahead; the hands and enemy bodies hang under the animators whose poses move them;
// every piece of kit terrain is drawn where its collider is.

#include "common/engine_run.h"

#include "platform/animation.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec2;
using platform::Vec3;
using testing_support::EngineRun;

namespace {

constexpr int k_width = 540;
constexpr int k_height = 960;

// The object and everything under it, active or not.
void each_below(ObjectRef o, const std::function<void(ObjectRef)>& fn) {
    fn(o);
    for (int i = 0; i < o.child_count(); ++i) each_below(o.child(i), fn);
}

std::vector<ObjectRef> renderers_below(ObjectRef o) {
    std::vector<ObjectRef> out;
    each_below(o, [&](ObjectRef c) {
        if (auto r = c.get<platform::Renderer>(); r && r->mesh) out.push_back(c);
    });
    return out;
}

// The object of the nearest animator on the object or above it: the one whose pose the renderer shows.
ObjectRef posing_animator(ObjectRef o) {
    for (; o; o = o.parent()) {
        if (o.get<platform::Animator>()) return o;
    }
    return {};
}

bool is_below(ObjectRef o, ObjectRef ancestor) {
    for (; o; o = o.parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

// True when a world point is in front of the camera and inside the screen.
bool on_screen(const platform::Camera& camera, Vec3 point) {
    const Vec3 s = camera.world_to_screen_point(point, Vec2(k_width, k_height));
    return s.z > camera.near_clip && s.x >= 0.0f && s.x <= k_width && s.y >= 0.0f && s.y <= k_height;
}

TEST(LevelLook, EveryLevelIsSeenFromACameraOnTheHeroUnderASun) {
    for (int level = 1; level <= 20; ++level) {
        EngineRun run;
        run.engine().load_scene(level);
        run.frame();
        const auto camera = platform::Camera::main(run.world());
        ASSERT_TRUE(camera) << "level " << level;
        EXPECT_TRUE(camera->object().compare_tag("MainCamera")) << "level " << level;
        EXPECT_TRUE(is_below(camera->object(), run.world().find("Hero"))) << "level " << level;
        int lights = 0;
        run.world().for_each_live([&](platform::Component& c) { lights += dynamic_cast<platform::Light*>(&c) != nullptr; });
        EXPECT_EQ(lights, 1) << "level " << level;
    }
}

TEST(LevelLook, AfterPlayTheCameraSeesTheHandsTheSpellAnchorAndTheEnemyAhead) {
    EngineRun run;
    run.engine().set_screen(k_width, k_height);
    run.engine().load_scene(1);
    run.run_for(1.5);
    ASSERT_TRUE(run.click("Play"));
    run.frames(3);
    const auto camera = platform::Camera::main(run.world());
    ASSERT_TRUE(camera);

    const ObjectRef hands = run.world().find("HANDS");
    ASSERT_TRUE(hands) << "the hands show once the level is played";
    const std::vector<ObjectRef> hand_parts = renderers_below(hands);
    ASSERT_GE(hand_parts.size(), 2u);
    float leftmost = k_width;
    float rightmost = 0.0f;
    for (const ObjectRef& part : hand_parts) {
        EXPECT_TRUE(posing_animator(part) == hands) << part.name() << " is not moved by the hands' poses";
        EXPECT_TRUE(on_screen(*camera, part.position())) << part.name();
        const float x = camera->world_to_screen_point(part.position(), Vec2(k_width, k_height)).x;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
    }
    // Two hands, one on each side of the middle.
    EXPECT_LT(leftmost, k_width * 0.5f);
    EXPECT_GT(rightmost, k_width * 0.5f);

    EXPECT_TRUE(on_screen(*camera, run.world().find("MagicResp").position())) << "spells start out of sight";

    const std::vector<ObjectRef> enemies = run.world().find_with_tag("Enemy");
    ASSERT_EQ(enemies.size(), 1u);
    const ObjectRef head = enemies[0].find_child("Model").find_child("Head");
    ASSERT_TRUE(head);
    EXPECT_TRUE(on_screen(*camera, head.position()));
}

TEST(LevelLook, EnemyBodiesAreMovedByTheEnemyAnimator) {
    EngineRun run;
    run.engine().load_scene(20);
    run.frame();
    const std::vector<ObjectRef> roots = run.world().roots();
    int enemies = 0;
    for (const ObjectRef& root : roots) {
        if (!root.get_by_type_name("Enemy")) continue;
        ++enemies;
        const ObjectRef model = root.find_child("Model");
        const std::vector<ObjectRef> parts = renderers_below(root);
        ASSERT_GE(parts.size(), 2u) << root.name() << " has no body";
        for (const ObjectRef& part : parts) EXPECT_TRUE(posing_animator(part) == model) << root.name() << "/" << part.name();
    }
    EXPECT_GT(enemies, 0);
}

// Corners of a collider in world space: the mesh collider's triangles, or a box's eight corners.
std::vector<Vec3> collider_corners(ObjectRef o) {
    std::vector<Vec3> out;
    if (auto mesh = o.get<platform::MeshCollider>()) {
        std::vector<Vec3> local;
        mesh->build_triangles(local);
        for (const Vec3& p : local) out.push_back(o.transform_point(p + mesh->center));
    } else if (auto box = o.get<platform::BoxCollider>()) {
        for (int i = 0; i < 8; ++i) {
            const Vec3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            out.push_back(o.transform_point(box->center + sign * box->size));
        }
    }
    return out;
}

TEST(KitLook, EveryPieceOfTerrainIsDrawnWhereItsColliderIs) {
    EngineRun run;
    const int kit = run.engine().scenes().index_of("kit");
    ASSERT_GT(kit, 0);
    run.engine().load_scene(kit);
    run.frame();
    int pieces = 0;
    for (const ObjectRef& root : run.world().roots()) {
        each_below(root, [&](ObjectRef o) {
            if (o.get<platform::CharacterController>() || o.get<platform::Rigidbody>()) return;
            const std::vector<Vec3> corners = collider_corners(o);
            if (corners.empty()) return;
            ++pieces;
            std::vector<Vec3> drawn;
            float drawn_top = -1e9f;
            for (const ObjectRef& part : renderers_below(o)) {
                const platform::Mesh& mesh = *part.get<platform::Renderer>()->mesh;
                for (const Vec3& p : mesh.positions) {
                    drawn.push_back(part.transform_point(p));
                    drawn_top = std::max(drawn_top, drawn.back().y);
                }
            }
            ASSERT_FALSE(drawn.empty()) << o.name() << " is not drawn";
            float collider_top = -1e9f;
            for (const Vec3& c : corners) {
                collider_top = std::max(collider_top, c.y);
                const bool seen = std::any_of(drawn.begin(), drawn.end(), [&](const Vec3& d) { return platform::distance(c, d) < 1e-3f; });
                EXPECT_TRUE(seen) << o.name() << ": collider corner (" << c.x << ", " << c.y << ", " << c.z << ") is not a drawn corner";
            }
            // Nothing drawn stands above the collider, but for markings painted a hair above a surface.
            EXPECT_NEAR(drawn_top, collider_top, 0.01f) << o.name();
        });
    }
    EXPECT_GE(pieces, 10);
}

TEST(KitLook, TheCharacterIsDrawnInsideItsMoverAndPosedByItsAnimator) {
    EngineRun run;
    run.engine().load_scene(run.engine().scenes().index_of("kit"));
    run.frame();
    const ObjectRef player = run.world().find("Player");
    ASSERT_TRUE(player);
    const auto mover = player.get<platform::CharacterController>();
    ASSERT_TRUE(mover);
    const std::vector<ObjectRef> parts = renderers_below(player);
    ASSERT_GE(parts.size(), 2u);
    for (const ObjectRef& part : parts) {
        EXPECT_TRUE(posing_animator(part) == player) << part.name();
        // Within the capsule's height and a little outside its radius (a visor may stand proud).
        const Vec3 local = player.inverse_transform_point(part.position()) - mover->center;
        EXPECT_LE(std::abs(local.y), mover->height * 0.5f) << part.name();
        EXPECT_LE(std::hypot(local.x, local.z), mover->radius) << part.name();
    }
}

}  // namespace

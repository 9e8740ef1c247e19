#pragma once
// A hand-built level for the spells and the waypoints: the combat world of LevelWorld with every spell
// type and the timed removal registered, spell and effect templates written in code, and helpers to cast
// a spell under the spell anchor and to count what the spells left behind.

#include "common/level_world.h"

#include "platform/assets.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct SpellWorld : LevelWorld {
    // Effect templates: an empty object of that name that removes itself after `seconds`.
    platform::AssetRef<platform::Template> spikes, hypno, headboom, hit, explosion;

    SpellWorld();

    // Writes a template file "templates/<file>.json" into the world's assets folder and loads it.
    platform::AssetRef<platform::Template> make_template(const std::string& file, nlohmann::json object);
    // An effect template: an object named `name` that removes itself after `seconds`.
    platform::AssetRef<platform::Template> effect(const std::string& name, float seconds);
    // The second effect of the head-explosion variant, named "HeadBoom", 2 units up: a delayed
    // explosion of `delay` seconds whose own effect is the "Explosion" effect.
    platform::AssetRef<platform::Template> boom_effect(float delay);

    // A spell template "templates/<name>.json": an object `name` with one component of `type` set by
    // `fields`, plus any other object keys in `more` (children, further components).
    platform::AssetRef<platform::Template> spell(const std::string& name, const std::string& type,
                                                 nlohmann::json fields = nlohmann::json::object(),
                                                 nlohmann::json more = nlohmann::json::object());

    // Spawns a template under the spell anchor, as a cast does.
    platform::ObjectRef cast(const platform::AssetRef<platform::Template>& spell);
    // Spawns a template under an object.
    platform::ObjectRef spawn(const platform::AssetRef<platform::Template>& t, platform::ObjectRef parent);

    // Direct children of `parent` with that name.
    static std::vector<platform::ObjectRef> children_named(platform::ObjectRef parent, const std::string& name);
    // Live root objects with that name.
    std::vector<platform::ObjectRef> roots_named(const std::string& name) const;
    // Parents of every spawn of an object named `name` so far, in order ("" for a spawn at the root).
    std::vector<std::string> spawns_of(const std::string& name) const;
    // A trigger contact with `other`'s object as it is reported to a spell.
    static platform::TriggerContact contact_with(platform::ObjectRef other);
    // True while the object still carries its Enemy component, not yet killed.
    static bool alive(platform::ObjectRef enemy);
    // The enemy's animator.
    static platform::Animator& enemy_animator(platform::ObjectRef enemy);
};

// Adds a physics service to a world; the scene is unloaded when it goes, so declare it after the world.
struct WithPhysics {
    explicit WithPhysics(platform::World& world);
    ~WithPhysics();
    platform::World& world;
    std::unique_ptr<platform::Physics> physics;
};

// The frame, counted from 1, in which a float timer that starts at `start` and grows by `dt` each frame
// first exceeds `limit` (the game's timers add the frame time in single precision and fire on a strict
// comparison).
inline int first_frame_past(float limit, double dt, float start = 0.0f) {
    const float step = static_cast<float>(dt);
    float t = start;
    int n = 0;
    while (!(t > limit)) {
        t += step;
        ++n;
    }
    return n;
}

}  // namespace testing_support

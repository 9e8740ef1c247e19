/*
 * Builds a spell test level in code. The constructor registers the component types and writes the
 * shared effect templates; each template goes through make_template as a JSON file in the world's
 * assets folder and is loaded back by its asset path. Casting instantiates a template under the
 * spell anchor, and results are read either from the live scene tree or from the kept trace, which
 * also covers objects that are already gone. WithPhysics lends a world a physics service for as
 * long as it lives.
 */
#include "common/spell_world.h"

#include "level/ButtonZfix.h"
#include "level/EarthSpikes.h"
#include "level/FireBall.h"
#include "level/Hypno1.h"
#include "level/Lightning1.h"
#include "level/Point.h"
#include "level/Rotate.h"
#include "level/Tutorial2.h"
#include "level/WaterBlast.h"
#include "level/delayBoom.h"
#include "level/removeRender.h"

#include "platform/lifetime.h"
#include "platform/render.h"
#include "platform/services.h"

#include <filesystem>
#include <fstream>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Template;

namespace testing_support {

SpellWorld::SpellWorld() {
    platform::TypeRegistry& t = tw.types;
    t.add<EarthSpikes>("EarthSpikes");
    t.add<Hypno1>("Hypno1");
    t.add<Lightning1>("Lightning1");
    t.add<WaterBlast>("WaterBlast");
    t.add<FireBall>("FireBall");
    t.add<delayBoom>("delayBoom");
    t.add<Point>("Point");
    t.add<Tutorial2>("Tutorial2");
    t.add<Rotate>("Rotate");
    t.add<removeRender>("removeRender");
    t.add<ButtonZfix>("ButtonZfix");
    t.add<platform::Lifetime>("Lifetime");
    t.add<platform::Renderer>("Renderer");
    platform::register_physics_types(t);

    // The file names, not the member names, are what other templates refer to: boom_effect points
    // at "templates/Explosion.json", which exists because it is written here.
    spikes = effect("Spikes", 1.0f);
    hypno = effect("HypnoRing", 3.0f);
    headboom = effect("HeadBoom", 2.0f);
    hit = effect("Hit", 1.0f);
    explosion = effect("Explosion", 1.0f);
}

// The same `file` makes both the path on disk and the asset path, so the two must keep the same
// "templates/" folder and ".json" ending.
AssetRef<Template> SpellWorld::make_template(const std::string& file, nlohmann::json object) {
    const std::filesystem::path path = assets_dir.path() / "templates" / (file + ".json");
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before load reads it.
    std::ofstream(path) << nlohmann::json{{"object", std::move(object)}}.dump(2);
    return assets->load<Template>("templates/" + file + ".json");
}

// The extra braces around the component make "components" a JSON array of one object; with one
// pair fewer it would become the object itself.
AssetRef<Template> SpellWorld::effect(const std::string& name, float seconds) {
    return make_template(name, {{"name", name}, {"components", {{{"type", "Lifetime"}, {"seconds", seconds}}}}});
}

AssetRef<Template> SpellWorld::boom_effect(float delay) {
    // The delay in milliseconds goes into the file name, so variants do not overwrite each other:
    // 0.5 s gives "HeadBoom_500", while the object is still named "HeadBoom".
    const std::string file = "HeadBoom_" + std::to_string(static_cast<int>(delay * 1000.0f));
    return make_template(file, {{"name", "HeadBoom"},
                                {"position", {0.0f, 2.0f, 0.0f}},
                                {"components",
                                 {{{"type", "delayBoom"}, {"delay", delay}, {"effectEnemy", "templates/Explosion.json"}}}}});
}

AssetRef<Template> SpellWorld::spell(const std::string& name, const std::string& type, nlohmann::json fields,
                                     nlohmann::json more) {
    nlohmann::json component = std::move(fields);
    // Set after the copy of `fields`, so the `type` argument wins over a "type" key in it; `name`
    // wins over `more` in the same way.
    component["type"] = type;
    nlohmann::json object = std::move(more);
    object["name"] = name;
    if (!object.contains("components")) object["components"] = nlohmann::json::array();
    // The spell goes in front of the components from `more`: a Renderer given there ends up
    // second. A "components" value in `more` must be an array, since insert throws on other kinds.
    object["components"].insert(object["components"].begin(), component);
    return make_template(name, std::move(object));
}

ObjectRef SpellWorld::cast(const AssetRef<Template>& spell) { return spawn(spell, magic_resp); }

ObjectRef SpellWorld::spawn(const AssetRef<Template>& t, ObjectRef parent) {
    return platform::instantiate(*tw.world, t, parent);
}

std::vector<ObjectRef> SpellWorld::children_named(ObjectRef parent, const std::string& name) {
    std::vector<ObjectRef> out;
    for (int i = 0; i < parent.child_count(); ++i) {
        if (parent.child(i).name() == name) out.push_back(parent.child(i));
    }
    return out;
}

std::vector<ObjectRef> SpellWorld::roots_named(const std::string& name) const {
    std::vector<ObjectRef> out;
    for (ObjectRef r : tw.world->roots()) {
        if (r.name() == name) out.push_back(r);
    }
    return out;
}

// Reads the trace instead of the scene, so a spawn still counts after its object has removed
// itself. The defaults in value() let records without these keys pass by.
std::vector<std::string> SpellWorld::spawns_of(const std::string& name) const {
    std::vector<std::string> parents;
    for (const auto& r : tw.trace.records()) {
        if (r.value("event", "") == platform::k_trace_spawn && r.value("object", "") == name) {
            parents.push_back(r.value("parent", ""));
        }
    }
    return parents;
}

platform::TriggerContact SpellWorld::contact_with(ObjectRef other) {
    platform::TriggerContact c;
    c.other = other.get<platform::Collider>();
    c.object = other;
    return c;
}

// The component is tested before Death is read through it, so an object without an Enemy counts as
// not alive.
bool SpellWorld::alive(ObjectRef enemy) {
    auto e = enemy.get<Enemy>();
    return e && !e->Death;
}

// Only for objects with a "Model" child that carries an Animator, as the result is dereferenced
// unchecked.
platform::Animator& SpellWorld::enemy_animator(ObjectRef enemy) {
    return *enemy.find_child("Model").get<platform::Animator>();
}

WithPhysics::WithPhysics(platform::World& w) : world(w), physics(std::make_unique<platform::Physics>(w)) {
    // The world receives plain pointers, while this struct keeps ownership of the Physics.
    world.services().physics = physics.get();
    world.add_service(physics.get());
}

WithPhysics::~WithPhysics() {
    // The scene goes while the physics still knows its colliders; no frame runs after this.
    world.unload_scene();
    // Members are destroyed after this body, so the Physics is still there during the unload, and
    // the pointer is cleared before the object is freed.
    world.services().physics = nullptr;
}

}  // namespace testing_support

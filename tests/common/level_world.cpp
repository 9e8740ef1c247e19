/*
 * Builds a small combat scene in code and steps it with simulated input. The constructor registers
 * types, connects input and assets to the world's services, then creates the hero and its casting
 * objects. begin() adds the manager and runs the first frame, so game() and play() need it first.
 * pointer() and stick() only store a request, which frame() passes to the input before it steps
 * the world.
 */
#include "common/level_world.h"

#include "level/AlphaPingPong.h"
#include "level/DeathEffect.h"

#include "platform/services.h"

#include <cstdio>
#include <stdexcept>

using platform::ObjectRef;
using platform::Vec3;

namespace testing_support {

namespace {

// One state and no transitions: parameter writes can be traced while the animator stays in its
// pose.
const char* const k_hands_controller = R"({
  "parameters": [ {"name": "AnimNum", "type": "int", "default": 0} ],
  "layers": [ { "name": "Base Layer", "default_state": "Pose0",
                "states": [ {"name": "Pose0", "length": 1, "loop": true} ] } ] })";

const char* const k_enemy_controller = R"({
  "parameters": [ {"name": "Run", "type": "bool"}, {"name": "Attack", "type": "bool"},
                  {"name": "Hypno", "type": "bool"}, {"name": "HeadBoom", "type": "bool"},
                  {"name": "Death", "type": "trigger"} ],
  "layers": [ { "name": "Base Layer", "default_state": "Idle",
                "states": [ {"name": "Idle", "length": 1, "loop": true} ] } ] })";

// The text comes from memory and path is only passed along with it. Malformed JSON throws from
// json::parse, and problems collected in errors are thrown here, so a bad controller stops the
// constructor.
platform::AssetRef<platform::AnimatorController> parse_controller(const char* text, const char* path) {
    platform::LoadErrors errors;
    auto c = platform::parse_animator_controller(nlohmann::json::parse(text), path, errors);
    if (!errors.empty()) throw std::runtime_error(errors.joined());
    return c;
}

ObjectRef ui_object(platform::World& world, const char* name, ObjectRef parent, bool image) {
    ObjectRef o = world.create_object(name, parent);
    o.add<platform::UiRect>();
    if (image) o.add<platform::Image>();
    return o;
}

}  // namespace

// Pads to two digits: 3 gives "spell03" and 12 gives "spell12". The 16 bytes hold "spell", up to
// ten digits and the terminator.
std::string spell_name(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "spell%02d", number);
    return buf;
}

LevelWorld::LevelWorld() {
    platform::TypeRegistry& t = tw.types;
    t.add<platform::Animator>("Animator");
    t.add<platform::Canvas>("Canvas");
    t.add<platform::UiRect>("UiRect");
    t.add<platform::Image>("Image");
    t.add<GameManager>("GameManager");
    t.add<Controll>("Controll");
    t.add<DeathEffect>("DeathEffect");
    t.add<AlphaPingPong>("AlphaPingPong");
    t.add<Enemy>("Enemy");

    // The asset folder is a temporary one. The controllers, spell templates and icon below are
    // made in memory instead of being loaded from it.
    assets = std::make_unique<platform::Assets>(assets_dir.path(), tw.types);
    platform::Services& s = tw.world->services();
    s.input = &input;
    s.assets = assets.get();
    hands_controller = parse_controller(k_hands_controller, "animators/hands.json");
    enemy_controller = parse_controller(k_enemy_controller, "animators/enemy.json");

    platform::World& w = *tw.world;
    hero = w.create_object("Hero");
    hands = w.create_object("HANDS", hero);
    hands.add<platform::Animator>()->set_controller(hands_controller);
    magic_resp = w.create_object("MagicResp", hero);
    magic_resp.set_local_position(Vec3(0.0f, 1.0f, 1.0f));

    ObjectRef canvas = w.create_object("Canvas");
    magic_ui = ui_object(w, "MagicUI", canvas, false);
    magic_ico = ui_object(w, "magic_ico", canvas, true);
    visual_ui = ui_object(w, "VisualUI", canvas, false);
    vis1 = ui_object(w, "vis1", visual_ui, true);
    vis2 = ui_object(w, "vis2", visual_ui, true);
    arrow_big = ui_object(w, "arrow_big", canvas, true);

    auto c = hero.add<Controll>();
    c->HANDS = hands;
    c->MagicResp = magic_resp;
    // Pushed in number order, so spell n sits at index n - 1: "spell05" is MagicPrefabs[4].
    for (int n = 1; n <= 12; ++n) {
        auto spell = std::make_shared<platform::Template>();
        spell->path = "templates/" + spell_name(n) + ".json";
        spell->object = {{"name", spell_name(n)}};
        c->MagicPrefabs.push_back(spell);
    }
    auto icon = std::make_shared<platform::Sprite>();
    icon->path = "sprites/icon.png";
    c->MagicIco.push_back(icon);
}

ObjectRef LevelWorld::add_enemy(Vec3 position, float speed, const std::string& name) {
    platform::World& w = *tw.world;
    ObjectRef e = w.create_object(name);
    e.set_tag("Enemy");
    e.set_position(position);
    // An enemy at the origin would stand on the hero's starting point and have no direction to
    // look in, so it keeps its default rotation.
    if (platform::sqr_magnitude(position) > 0.0f) e.look_at(hero.position());
    ObjectRef model = w.create_object("Model", e);
    model.add<platform::Animator>()->set_controller(enemy_controller);
    auto enemy = e.add<Enemy>();
    enemy->Model = model;
    enemy->Speed = speed;
    return e;
}

void LevelWorld::begin(double dt) {
    manager = tw.world->create_object("GameManager");
    manager.add<GameManager>();
    frame(dt);
}

void LevelWorld::play() { game().B_Play(); }

void LevelWorld::frame(double dt) {
    input.begin_frame(static_cast<float>(dt));
    // -1 means no request, 0 up and 1 down. The request is cleared once applied, so the button
    // keeps its state until pointer() is called again, whereas the stick is sent again each frame.
    // Both follow begin_frame() so that they count as this frame's input.
    if (pending_pointer_ >= 0) input.set_pointer_down(pending_pointer_ == 1);
    pending_pointer_ = -1;
    input.set_joystick(stick_.x, stick_.y);
    tw.world->frame(dt);
}

void LevelWorld::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) frame(dt);
}

// Takes two frames. stroke(1, 0) sends button down with axes (1, 0), then button up with axes (0,
// 0), and so leaves the input at rest for the next stroke.
void LevelWorld::stroke(float h, float v, double dt) {
    pointer(true);
    stick(h, v);
    frame(dt);
    pointer(false);
    stick(0.0f, 0.0f);
    frame(dt);
}

Controll& LevelWorld::controll() const { return *hero.get<Controll>(); }
GameManager& LevelWorld::game() const { return *manager.get<GameManager>(); }
platform::Animator& LevelWorld::hands_animator() const { return *hands.get<platform::Animator>(); }

// Lists the anchor's direct children as they are now, in child order. A spell that has been
// destroyed or moved to another parent no longer shows.
std::vector<std::string> LevelWorld::spawned() const {
    std::vector<std::string> names;
    for (int i = 0; i < magic_resp.child_count(); ++i) names.push_back(magic_resp.child(i).name());
    return names;
}

std::vector<nlohmann::ordered_json> LevelWorld::param_writes(const std::string& name) const {
    std::vector<nlohmann::ordered_json> out;
    // Matches on the parameter name alone, so writes to a same-named parameter on different
    // animators come back together. The defaults in value() let records without these keys be
    // passed over.
    for (const auto& r : tw.trace.records()) {
        if (r.value("event", "") == "animator_param" && r.value("parameter", "") == name) out.push_back(r);
    }
    return out;
}

}  // namespace testing_support

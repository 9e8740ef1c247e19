// Scene and template files: fields set by name, references, templates, instantiation and load errors.

#include "common/test_world.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Ref;
using platform::Template;
using testing_support::TempDir;

namespace {

// A plain record nested inside a component. It describes its fields through a FieldTable, and the
// loader reports bad keys inside it with the longer path, such as limits/mid.
struct Limits {
    float low = 0;
    float high = 0;
    static void describe(platform::FieldTable<Limits>& t) {
        t.field("low", &Limits::low);
        t.field("high", &Limits::high);
    }
};

// Carries one field of each kind the loader has to fill: numbers, text, a flag, a vector, a
// colour, object and template references, a list and a nested record.
class Settings : public platform::Component {
public:
    float speed = 1;
    int count = 0;
    std::string title;
    bool enabled = false;
    platform::Vec3 offset{0};
    platform::Color tint;
    ObjectRef target;
    AssetRef<Template> thing;
    std::vector<ObjectRef> targets;
    Limits limits;
    // Left out of describe, so only awake can change it. The start value of -1 differs from the
    // default speed, which tells "awake never ran" apart from "awake ran too early".
    float speed_at_awake = -1;

    // The strings are the keys used in scene and template files. A key that is not listed here is
    // refused as an unknown field.
    static void describe(platform::TypeBuilder<Settings>& t) {
        t.field("speed", &Settings::speed);
        t.field("count", &Settings::count);
        t.field("title", &Settings::title);
        t.field("enabled", &Settings::enabled);
        t.field("offset", &Settings::offset);
        t.field("tint", &Settings::tint);
        t.field("target", &Settings::target);
        t.field("thing", &Settings::thing);
        t.field("targets", &Settings::targets);
        t.field("limits", &Settings::limits);
    }
    // Takes a copy of speed at this moment. It can hold the file's 2.5 only if the fields were set
    // before awake ran; otherwise it would hold the default of 1.
    void awake() override { speed_at_awake = speed; }
};

class Keeper : public platform::Component {
public:
    // Marks its own object as kept, so the scene file needs no special entry for that.
    void awake() override { object().dont_destroy_on_load(); }
};

void register_types(platform::TypeRegistry& types) {
    types.add<Settings>("Settings");
    types.add<Keeper>("Keeper");
}

class AssetsTest : public ::testing::Test {
protected:
    // The types are registered before the engine is built and the scene loaded, because the loader
    // looks up component types by name and reports unknown ones as errors.
    AssetsTest() {
        register_types(types);
        engine = std::make_unique<platform::Engine>(types, testing_support::engine_options("core", save.path()));
        engine->load_scene(0);
    }
    platform::World& world() { return engine->world(); }
    // Members are destroyed in reverse order, so the engine goes first while the registry and the
    // save folder still exist. Keep the engine declared last.
    platform::TypeRegistry types;
    TempDir save;
    std::unique_ptr<platform::Engine> engine;
};

TEST_F(AssetsTest, FieldsAreSetByNameBeforeAwake) {
    auto s = world().find("Spawner").get<Settings>();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->speed, 2.5f);
    EXPECT_FLOAT_EQ(s->speed_at_awake, 2.5f);
    EXPECT_EQ(s->count, 3);
    EXPECT_EQ(s->title, "first");
    EXPECT_TRUE(s->enabled);
    EXPECT_EQ(s->offset, platform::Vec3(1, 2, 3));
    EXPECT_EQ(s->tint, (platform::Color{1, 0, 0, 1}));
    // The file refers to objects by name, and loading turns the name into a reference to the live
    // object.
    EXPECT_EQ(s->target, world().find("Anchor"));
    ASSERT_EQ(s->targets.size(), 2u);
    EXPECT_EQ(s->targets[0], world().find("Hero"));
    EXPECT_FLOAT_EQ(s->limits.high, 4.0f);
    ASSERT_TRUE(s->thing);
    EXPECT_EQ(s->thing->path, "templates/thing.json");
}

TEST_F(AssetsTest, TemplateInstancesArePlacedRenamedAndOverridden) {
    ObjectRef placed = world().find("Placed");
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed.tag(), "Enemy");
    EXPECT_EQ(placed.local_position(), platform::Vec3(5, 0, 0));
    // The value comes from the scene's entry for this instance and takes precedence over the
    // template's own.
    EXPECT_FLOAT_EQ(placed.get<Settings>()->speed, 9.0f);
    ObjectRef body = placed.find_child("Body");
    EXPECT_EQ(body.get<Settings>()->count, 7);
    // References inside the template resolve inside the instance.
    EXPECT_EQ(placed.get<Settings>()->target, body);
}

TEST_F(AssetsTest, InstantiateUnderAParentKeepsTheTemplatesLocalPlacement) {
    ObjectRef anchor = world().find("Anchor");
    auto t = world().find("Spawner").get<Settings>()->thing;
    ObjectRef a = platform::instantiate(world(), t, anchor);
    ObjectRef b = platform::instantiate(world(), t, anchor);
    ASSERT_TRUE(a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent(), anchor);
    // The template's local position is kept as it is and read relative to the new parent, not
    // converted to hold a world position.
    EXPECT_EQ(a.local_position(), platform::Vec3(0, 0, 1));
    // Hero at (0,1,0) facing +X, anchor 2 ahead: the copy sits 3 ahead of the hero.
    EXPECT_NEAR(a.position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(a.position().y, 1.0f, 1e-5f);
    // A deep copy: the copies' references point into themselves.
    EXPECT_EQ(a.get<Settings>()->target, a.find_child("Body"));
    EXPECT_EQ(b.get<Settings>()->target, b.find_child("Body"));
    // The overload with a position and rotation takes them in place of the template's own and
    // makes a root object.
    ObjectRef c = platform::instantiate(world(), t, platform::Vec3(0, 0, -4), platform::k_quat_identity);
    EXPECT_FALSE(c.parent());
    EXPECT_EQ(c.position(), platform::Vec3(0, 0, -4));
}

TEST_F(AssetsTest, SceneLoadHappensAtTheEndOfTheFrameAndKeptObjectsSurvive) {
    ObjectRef keeper = world().find("Keeper");
    ObjectRef hero = world().find("Hero");
    // The call only records the request and returns whether the scene is known. The old objects
    // stay valid until the frame below has run, so code that asks for a scene can finish its work
    // on them.
    ASSERT_TRUE(engine->scenes().load_scene("next"));
    EXPECT_TRUE(hero);  // until the frame ends
    engine->begin_frame(1.0 / 60);
    engine->frame(1.0 / 60);
    // A reference to a destroyed object tests as false, while the kept object's reference stays
    // valid across the change.
    EXPECT_FALSE(hero);
    EXPECT_TRUE(keeper);
    EXPECT_TRUE(world().find("Fresh"));
    EXPECT_EQ(engine->scenes().build_index(), 1);
    EXPECT_EQ(engine->scenes().scene_name(), "next");
    // An index or a name that is not known is refused with false and does not throw.
    EXPECT_FALSE(engine->scenes().load_scene(7));
    EXPECT_FALSE(engine->scenes().load_scene("missing"));
}

// A broken file and a piece of the one message it must give.
struct BrokenCase {
    const char* name;
    const char* scene;
    const char* message;
};

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScene, GivesAMessageNamingFilePathAndReasonAndLeavesNothing) {
    const BrokenCase& k = GetParam();
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "templates");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the loader opens the file.
    std::ofstream(dir.path() / "s.json") << k.scene;
    // Both faulty templates are written for every case, although only the cases that refer to them
    // reach them. One uses an unregistered component type and the other lists itself as a child.
    std::ofstream(dir.path() / "templates" / "bad.json") << R"({"object": {"components": [{"type": "Nope"}]}})";
    std::ofstream(dir.path() / "templates" / "self.json") << R"({"object": {"children": [{"template": "templates/self.json"}]}})";
    platform::TypeRegistry types;
    register_types(types);
    platform::World world(types);
    platform::Assets assets(dir.path(), types);
    world.services().assets = &assets;
    try {
        assets.load_scene_file(world, "s.json");
        FAIL() << "no error for " << k.name;
    } catch (const platform::BadInput& e) {
        EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << k.name << ": " << e.what();
    }
    // A failed load must not leave half a scene behind, even when the error lies in a template and
    // not in the scene file.
    EXPECT_TRUE(world.roots().empty()) << k.name;
}

// The expected text begins with the file at fault, where the row includes it, followed by the JSON
// path. A fault inside a template is therefore reported against the template and not against the
// scene that uses it.
INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenScene,
    ::testing::Values(
        BrokenCase{"not json", "{ objects: ", "s.json: not valid JSON"},
        BrokenCase{"no objects", R"({"things": []})", "s.json: /: a scene file needs an \"objects\" array"},
        BrokenCase{"unknown type", R"({"objects": [{"name": "a", "components": [{"type": "Wizard"}]}]})",
                   "s.json: /objects/0/components/0/type: unknown component type \"Wizard\""},
        BrokenCase{"unknown field", R"({"objects": [{"components": [{"type": "Settings", "sped": 1}]}]})",
                   "s.json: /objects/0/components/0/sped: unknown field \"sped\" of component Settings"},
        BrokenCase{"wrong type", R"({"objects": [{"components": [{"type": "Settings", "count": 1.5}]}]})",
                   "s.json: /objects/0/components/0/count: expected a whole number"},
        BrokenCase{"bad vector", R"({"objects": [{"components": [{"type": "Settings", "offset": [1, 2]}]}]})",
                   "s.json: /objects/0/components/0/offset: expected an array of 3 numbers"},
        BrokenCase{"missing reference", R"({"objects": [{"components": [{"type": "Settings", "target": "Ghost"}]}]})",
                   "s.json: /objects/0/components/0/target: no object \"Ghost\" in this file"},
        BrokenCase{"missing template", R"({"objects": [{"template": "templates/none.json"}]})",
                   "templates/none.json: file not found"},
        BrokenCase{"broken template", R"({"objects": [{"template": "templates/bad.json"}]})",
                   "templates/bad.json: /object/components/0/type: unknown component type \"Nope\""},
        BrokenCase{"template in itself", R"({"objects": [{"template": "templates/self.json"}]})",
                   "template \"templates/self.json\" contains itself"},
        BrokenCase{"path escapes", R"({"objects": [{"template": "../secret.json"}]})", "the path leaves the assets folder"},
        BrokenCase{"bad record field", R"({"objects": [{"components": [{"type": "Settings", "limits": {"mid": 1}}]}]})",
                   "s.json: /objects/0/components/0/limits/mid: unknown field \"mid\""},
        BrokenCase{"unknown object key", R"({"objects": [{"nmae": "x"}]})", "s.json: /objects/0/nmae: unknown key"},
        BrokenCase{"bad layer", R"({"objects": [{"layer": 40}]})", "s.json: /objects/0/layer: layer must be 0 to 31"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameterised test names, so
        // "bad vector" becomes "bad_vector". Two case names must not become equal after this
        // replacement.
        std::string n = info.param.name;
        for (char& ch : n) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return n;
    });

TEST(LoaderErrors, EveryErrorOfAFileIsReported) {
    TempDir dir;
    std::ofstream(dir.path() / "s.json")
        << R"({"objects": [{"components": [{"type": "Settings", "count": "x", "speed": true}, {"type": "Ghost"}]}]})";
    platform::TypeRegistry types;
    register_types(types);
    platform::World world(types);
    platform::Assets assets(dir.path(), types);
    platform::LoadErrors errors;
    // Collects the errors in a list, where load_scene_file throws, so one pass can report several.
    assets.check_scene_file("s.json", errors);
    // The three are the text given for count, the boolean given for speed and the unknown type
    // Ghost. Checking therefore goes on after an error, both within a component and on to the next
    // one.
    EXPECT_EQ(errors.messages().size(), 3u) << errors.joined();
}

}  // namespace

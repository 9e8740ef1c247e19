// Scene and template files: fields set by name, references, templates, instantiation and load errors.

#include "common/test_world.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Ref;
using platform::Template;
using testing_support::TempDir;

namespace {

// A nested record, not a component: it lists its members in a FieldTable where Settings uses a
// TypeBuilder. Settings holds one as its "limits" field, so an error inside it gets one more path
// step, as in /limits/mid.
struct Limits {
    float low = 0;
    float high = 0;
    static void describe(platform::FieldTable<Limits>& t) {
        t.field("low", &Limits::low);
        t.field("high", &Limits::high);
    }
};

// Holds one field for each kind of value the tests put in a scene file: numbers, text, a flag, a
// vector, a colour, an object reference, a template reference, a list of references and a nested
// record. The strings in describe() are the JSON keys, so renaming one breaks the scene texts and
// the expected messages below.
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
    // Left out of describe(), so it is not a key a scene file can set. The start value -1 differs
    // from both the default speed of 1 and the 2.5 expected in the first test, which makes an
    // awake() that did not run visible.
    float speed_at_awake = -1;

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
    // Captures what speed holds at this moment: the value from the file if fields are set before
    // awake, or the default 1 if they are set after it.
    void awake() override { speed_at_awake = speed; }
};

class Keeper : public platform::Component {
public:
    // Marking happens in awake(), so an object with this component is already kept when a later
    // scene load clears the others.
    void awake() override { object().dont_destroy_on_load(); }
};

// The strings are what "type" in a scene or template file is matched against. "Wizard", "Nope" and
// "Ghost" must stay unregistered, because tests below expect them to be unknown types.
void register_types(platform::TypeRegistry& types) {
    types.add<Settings>("Settings");
    types.add<Keeper>("Keeper");
}

class AssetsTest : public ::testing::Test {
protected:
    AssetsTest() {
        // Must come before the scene load two lines down, which needs both component types to be
        // known.
        register_types(types);
        engine = std::make_unique<platform::Engine>(types, testing_support::engine_options("core", save.path()));
        engine->load_scene(0);
    }
    platform::World& world() { return engine->world(); }
    // Members are destroyed in reverse order, so the engine goes first, while the registry and the
    // save folder it was built with still exist. Moving engine above them would reverse that.
    platform::TypeRegistry types;
    TempDir save;
    std::unique_ptr<platform::Engine> engine;
};

TEST_F(AssetsTest, FieldsAreSetByNameBeforeAwake) {
    auto s = world().find("Spawner").get<Settings>();
    // Fatal on purpose of the lines below: they dereference s, so the test has to stop here if the
    // object or its component is not found.
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->speed, 2.5f);
    EXPECT_FLOAT_EQ(s->speed_at_awake, 2.5f);
    EXPECT_EQ(s->count, 3);
    EXPECT_EQ(s->title, "first");
    EXPECT_TRUE(s->enabled);
    EXPECT_EQ(s->offset, platform::Vec3(1, 2, 3));
    EXPECT_EQ(s->tint, (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(s->target, world().find("Anchor"));
    // The size is asserted before targets[0] is read, since indexing an empty vector is undefined.
    ASSERT_EQ(s->targets.size(), 2u);
    EXPECT_EQ(s->targets[0], world().find("Hero"));
    EXPECT_FLOAT_EQ(s->limits.high, 4.0f);
    ASSERT_TRUE(s->thing);
    // The path is kept as written relative to the assets folder, not turned into an absolute one.
    EXPECT_EQ(s->thing->path, "templates/thing.json");
}

TEST_F(AssetsTest, TemplateInstancesArePlacedRenamedAndOverridden) {
    ObjectRef placed = world().find("Placed");
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed.tag(), "Enemy");
    EXPECT_EQ(placed.local_position(), platform::Vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(placed.get<Settings>()->speed, 9.0f);
    ObjectRef body = placed.find_child("Body");
    EXPECT_EQ(body.get<Settings>()->count, 7);
    // References inside the template resolve inside the instance.
    EXPECT_EQ(placed.get<Settings>()->target, body);
}

TEST_F(AssetsTest, InstantiateUnderAParentKeepsTheTemplatesLocalPlacement) {
    ObjectRef anchor = world().find("Anchor");
    // The template comes from the component's own field, so this test also depends on the scene
    // loader having resolved "thing".
    auto t = world().find("Spawner").get<Settings>()->thing;
    ObjectRef a = platform::instantiate(world(), t, anchor);
    ObjectRef b = platform::instantiate(world(), t, anchor);
    ASSERT_TRUE(a);
    // Two calls with the same template and parent must give two separate objects, not one shared
    // instance.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent(), anchor);
    EXPECT_EQ(a.local_position(), platform::Vec3(0, 0, 1));
    // Hero at (0,1,0) facing +X, anchor 2 ahead: the copy sits 3 ahead of the hero.
    EXPECT_NEAR(a.position().x, 3.0f, 1e-5f);
    // The template adds 1 along local Z only, so the height is still the 1 of the hero. Along X
    // the sum is 2 for the anchor plus 1 for the copy.
    EXPECT_NEAR(a.position().y, 1.0f, 1e-5f);
    // A deep copy: the copies' references point into themselves.
    EXPECT_EQ(a.get<Settings>()->target, a.find_child("Body"));
    // The second copy is checked too, because a reference shared between copies could still look
    // right in the first one.
    EXPECT_EQ(b.get<Settings>()->target, b.find_child("Body"));
    // This overload takes a position and a rotation instead of a parent. The given (0, 0, -4)
    // replaces the template's own (0, 0, 1) rather than being added to it, and the result is a
    // root.
    ObjectRef c = platform::instantiate(world(), t, platform::Vec3(0, 0, -4), platform::k_quat_identity);
    EXPECT_FALSE(c.parent());
    EXPECT_EQ(c.position(), platform::Vec3(0, 0, -4));
}

TEST_F(AssetsTest, SceneLoadHappensAtTheEndOfTheFrameAndKeptObjectsSurvive) {
    ObjectRef keeper = world().find("Keeper");
    ObjectRef hero = world().find("Hero");
    // A true result means the request was accepted. The old scene stays in place until the frame
    // has run.
    ASSERT_TRUE(engine->scenes().load_scene("next"));
    EXPECT_TRUE(hero);  // until the frame ends
    engine->begin_frame(1.0 / 60);
    engine->frame(1.0 / 60);
    // The handle outlives its object and simply tests false afterwards, so it can still be asked.
    EXPECT_FALSE(hero);
    EXPECT_TRUE(keeper);
    EXPECT_TRUE(world().find("Fresh"));
    EXPECT_EQ(engine->scenes().build_index(), 1);
    EXPECT_EQ(engine->scenes().scene_name(), "next");
    // An unknown index or name is refused through the return value. These two calls stand last
    // because a refused load can make the next frame() throw, as the test with scene "21" shows.
    EXPECT_FALSE(engine->scenes().load_scene(7));
    EXPECT_FALSE(engine->scenes().load_scene("missing"));
}

// Loads "s.json" of an assets folder as the game loads a scene: BadInput with `message` in it, and
// nothing of the scene is left in the world.
void expect_refused(const std::filesystem::path& root, const std::string& message) {
    platform::TypeRegistry types;
    register_types(types);
    platform::World world(types);
    platform::Assets assets(root, types);
    // The world reaches the assets through this pointer, so it is set before the load starts.
    world.services().assets = &assets;
    try {
        assets.load_scene_file(world, "s.json");
        // Records the failure without throwing or returning, so the check for leftover roots still
        // runs. An exception of another type is not caught below and fails the test by itself.
        ADD_FAILURE() << "no error";
    } catch (const platform::BadInput& e) {
        // A substring match, so the message may carry more text around the expected piece.
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    // Objects built before the error was met have to be gone as well. In the "bad list item" case,
    // for example, the faulty entry sits in the second object of the file.
    EXPECT_TRUE(world.roots().empty());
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
    // An output stream does not create missing folders and would fail silently, so the folder has
    // to exist before the templates are written.
    std::filesystem::create_directories(dir.path() / "templates");
    // The stream is a temporary, so it is closed at the end of the statement and the text is on
    // disk before the loader opens the file.
    std::ofstream(dir.path() / "s.json") << k.scene;
    std::ofstream(dir.path() / "templates" / "bad.json") << R"({"object": {"components": [{"type": "Nope"}]}})";
    // Refers to itself by its own path, which the loader has to notice instead of expanding it
    // without end.
    std::ofstream(dir.path() / "templates" / "self.json") << R"({"object": {"children": [{"template": "templates/self.json"}]}})";
    std::ofstream(dir.path() / "templates" / "ok.json") << R"({"object": {"name": "T", "components": [{"type": "Settings"}]}})";
    expect_refused(dir.path(), k.message);
}

// Most messages give the file and then a path of keys and zero-based indexes down to the bad
// value. In "bad list item", /objects/1/components/1/targets/1 is the second object, its second
// component and the second list entry: the null at index 0 is accepted and the 3 is refused. The
// 1e39 of the vector case is valid JSON and fits a double, but exceeds the float maximum of about
// 3.4e38.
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
        BrokenCase{"bad layer", R"({"objects": [{"layer": 40}]})", "s.json: /objects/0/layer: layer must be 0 to 31"},
        BrokenCase{"bad list item", R"({"objects": [{}, {"components": [{"type": "Settings"}, {"type": "Settings", "targets": [null, 3]}]}]})",
                   "s.json: /objects/1/components/1/targets/1: expected an object path (a string) or null"},
        BrokenCase{"float beyond range in a vector", R"({"objects": [{"children": [{}, {"position": [0, 0, 1e39]}]}]})",
                   "s.json: /objects/0/children/1/position/2: number beyond the float range"},
        BrokenCase{"bad override", R"({"objects": [{"template": "templates/ok.json", "set": {"Settings": {"count": 1.5}}}]})",
                   "s.json: /objects/0/set/Settings/count: expected a whole number"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n) {
            // Test names may hold only letters, digits and underscores, so "not json" becomes
            // "not_json". Two case names that differ only in such characters would collide. The
            // cast is needed because isalnum is undefined for negative char values.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return n;
    });

TEST(SceneReferences, APathNamesTheFirstObjectInFileOrderAndMayPointForward) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "templates");
    std::ofstream(dir.path() / "templates" / "t.json") << R"({"object": {"name": "T", "children": [{"name": "K"}]}})";
    // The first root "A" holds the references; a second root "A", a second child "B" and the scene's own
    // child "K" of the instance come later in file order and lose their paths to the earlier objects.
    std::ofstream(dir.path() / "s.json") << R"({"objects": [
        {"name": "A", "components": [{"type": "Settings", "target": "A/B", "targets": ["A/B/C", "Later", "Inst/K"]}],
         "children": [{"name": "B", "children": [{"name": "C"}]}, {"name": "B"}]},
        {"name": "Later"},
        {"name": "A", "children": [{"name": "B"}]},
        {"template": "templates/t.json", "name": "Inst", "children": [{"name": "K"}]}]})";
    platform::TypeRegistry types;
    register_types(types);
    platform::World world(types);
    platform::Assets assets(dir.path(), types);
    world.services().assets = &assets;
    const auto roots = assets.load_scene_file(world, "s.json");
    // The roots come back in file order, and the checks below index up to roots[3].
    ASSERT_EQ(roots.size(), 4u);
    auto s = roots[0].get<Settings>();
    ASSERT_TRUE(s);
    // "A/B" fits three objects: two children of the first root and one of the second root "A". The
    // first in file order wins.
    EXPECT_EQ(s->target, roots[0].child(0));
    ASSERT_EQ(s->targets.size(), 3u);
    EXPECT_EQ(s->targets[0], roots[0].child(0).child(0));
    // "Later" is defined after the component that names it, so a reference cannot be resolved
    // while its own object is being read; the target does not exist yet.
    EXPECT_EQ(s->targets[1], roots[1]);
    // The instance has two children named "K": the template's at index 0, then the one the scene
    // adds. The path starts with "Inst", the name given in the scene, not the template's "T".
    ASSERT_EQ(roots[3].child_count(), 2);
    EXPECT_EQ(s->targets[2], roots[3].child(0));
}

TEST_F(AssetsTest, ARefusedSceneLoadEndsTheFrameAsBadInputNamingTheScene) {
    // Without this the game would wait on its result panel for a scene that never comes.
    EXPECT_FALSE(engine->scenes().load_scene("21"));
    engine->begin_frame(1.0 / 60);
    try {
        engine->frame(1.0 / 60);
        FAIL() << "the refused load went unnoticed";
    } catch (const platform::BadInput& e) {
        EXPECT_NE(std::string(e.what()).find("build.json: no scene named \"21\""), std::string::npos) << e.what();
    }
}

// ----------------------------------------------------------------------------------- hostile files

// `n` objects, each the only child of the one before.
std::string nested_children(int n) {
    // With n = 1 the text is {"name": "d", "children": [{"name": "d"}]}. Each step adds two JSON
    // levels, an array and an object, but one object level. So 70 steps stay under the 200 JSON
    // levels and reach the limit of 64 objects, while 100000 steps hit the JSON limit.
    std::string s = R"({"name": "d")";
    for (int i = 0; i < n; ++i) s += R"(, "children": [{"name": "d")";
    for (int i = 0; i < n; ++i) s += "}]";
    return s + "}";
}

// For n = 3 this gives [[[]]], which is well-formed, so depth is the one thing to object to.
std::string nested_arrays(int n) { return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']'); }

// Creates the parent folders first, and replaces the content of a file that already exists. The
// test of remembered failures relies on that replacement.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A scene "s.json" (and what it refers to) written into an assets folder, and a piece of the message.
struct HostileCase {
    // Used unchanged as the test name, so unlike in BrokenCase it must consist of letters, digits
    // and underscores.
    const char* name;
    // A function rather than a text, because some cases need several files, a folder, a FIFO or a
    // symbolic link. It is called with a new temporary folder for every test.
    std::function<void(const std::filesystem::path& root)> write_files;
    const char* message;
};

class HostileScene : public ::testing::TestWithParam<HostileCase> {};

// Loaded as the game loads it and checked as validate checks it, the file gives bad input naming it: no
// crash, no hang, no "internal error".
TEST_P(HostileScene, IsBadInputNamingTheFileWhenLoadedAndChecked) {
    const HostileCase& k = GetParam();
    TempDir dir;
    k.write_files(dir.path());
    expect_refused(dir.path(), k.message);

    platform::TypeRegistry types;
    register_types(types);
    // A second Assets object is needed because a failed load is remembered: the one inside
    // expect_refused would not show that the check finds the error by itself.
    platform::Assets fresh(dir.path(), types);
    platform::LoadErrors errors;
    // Takes no world and collects errors in the list instead of throwing, so the same message is
    // looked for in a different place than after a load.
    fresh.check_scene_file("s.json", errors);
    EXPECT_NE(errors.joined().find(k.message), std::string::npos) << errors.joined();
}

// The argument is pasted in as raw JSON members, so it must hold at least one "key": value pair;
// an empty string would leave a trailing comma. Errors in it are found under
// /objects/0/components/0.
std::string settings_scene(const std::string& fields) {
    return R"({"objects": [{"components": [{"type": "Settings", )" + fields + "}]}]}";
}

INSTANTIATE_TEST_SUITE_P(
    Loader, HostileScene,
    ::testing::Values(
        HostileCase{"children_100000_deep",
                    [](const auto& root) { write(root / "s.json", R"({"objects": [)" + nested_children(100000) + "]}"); },
                    "s.json: arrays and objects nested deeper than 200 levels"},
        HostileCase{"arrays_100000_deep_in_a_template",
                    [](const auto& root) {
                        // The depth sits under a key that describes no object, so it has to be
                        // caught while the JSON is read. The scene's message then puts the place
                        // of the reference in front of the template's own error.
                        write(root / "templates/t.json", R"({"object": {"comment": )" + nested_arrays(100000) + "}}");
                        write(root / "s.json", R"({"objects": [{"template": "templates/t.json"}]})");
                    },
                    "s.json: /objects/0/template: templates/t.json: arrays and objects nested deeper than 200 levels"},
        HostileCase{"children_70_deep",
                    [](const auto& root) { write(root / "s.json", R"({"objects": [)" + nested_children(70) + "]}"); },
                    "objects nested deeper than 64 levels"},
        HostileCase{"a_chain_of_70_templates",
                    [](const auto& root) {
                        // Each file is shallow and none contains itself, so neither the JSON depth
                        // limit nor the check for self-containing templates applies. The object
                        // depth has to be counted across files to stop c0, c1, c2 and so on.
                        for (int i = 0; i < 70; ++i) {
                            write(root / ("templates/c" + std::to_string(i) + ".json"),
                                  R"({"object": {"children": [{"template": "templates/c)" + std::to_string(i + 1) + R"(.json"}]}})");
                        }
                        // Closes the chain, since c69 refers to c70. Without it the chain would
                        // end in a missing file, which is a different error.
                        write(root / "templates/c70.json", R"({"object": {"name": "end"}})");
                        write(root / "s.json", R"({"objects": [{"template": "templates/c0.json"}]})");
                    },
                    "objects nested deeper than 64 levels"},
        HostileCase{"number_beyond_a_double",
                    [](const auto& root) { write(root / "s.json", settings_scene(R"("speed": 1e400)")); },
                    "s.json: /objects/0/components/0/speed: number overflow parsing '1e400'"},
        HostileCase{"number_beyond_a_double_in_a_template",
                    [](const auto& root) {
                        // 1e400 is beyond even a double, whose maximum is about 1.8e308, so it
                        // fails during parsing. The message must still name the place, here index
                        // 1 of the position.
                        write(root / "templates/t.json", R"({"object": {"position": [0, -1e400, 0]}})");
                        write(root / "s.json", R"({"objects": [{"template": "templates/t.json"}]})");
                    },
                    "templates/t.json: /object/position/1: number overflow"},
        HostileCase{"float_field_beyond_a_float",
                    [](const auto& root) { write(root / "s.json", settings_scene(R"("speed": 1e39)")); },
                    "s.json: /objects/0/components/0/speed: number beyond the float range"},
        HostileCase{"vector_beyond_a_float",
                    [](const auto& root) { write(root / "s.json", settings_scene(R"("offset": [0, -1e39, 0])")); },
                    "s.json: /objects/0/components/0/offset/1: number beyond the float range"},
        HostileCase{"position_beyond_a_float",
                    [](const auto& root) { write(root / "s.json", R"({"objects": [{"position": [0, 0, 3.5e38]}]})"); },
                    "s.json: /objects/0/position/2: number beyond the float range"},
        HostileCase{"int_field_beyond_an_int",
                    [](const auto& root) { write(root / "s.json", settings_scene(R"("count": 18446744073709551615)")); },
                    "s.json: /objects/0/components/0/count: number out of range"},
        HostileCase{"template_path_names_a_folder",
                    [](const auto& root) {
                        std::filesystem::create_directories(root / "templates/dir.json");
                        write(root / "s.json", R"({"objects": [{"template": "templates/dir.json"}]})");
                    },
                    "templates/dir.json: is a folder, not a file"},
        HostileCase{"template_path_names_a_fifo",
                    [](const auto& root) {
                        std::filesystem::create_directories(root / "templates");
                        // Opening a FIFO for reading blocks until a writer appears, so the loader
                        // has to look at the kind of file before it opens it, or the test would
                        // hang. A failed assertion here leaves only the lambda, not the test.
                        ASSERT_EQ(::mkfifo((root / "templates/pipe.json").c_str(), 0600), 0);
                        write(root / "s.json", R"({"objects": [{"template": "templates/pipe.json"}]})");
                    },
                    "templates/pipe.json: is a FIFO, not a regular file"},
        HostileCase{"template_path_names_a_device",
                    [](const auto& root) {
                        std::filesystem::create_directories(root / "templates");
                        // Reading /dev/zero never reaches an end of file. The link itself lies
                        // inside the assets folder, and the expected message speaks of a device,
                        // so the kind is taken from the link's target.
                        std::filesystem::create_symlink("/dev/zero", root / "templates/zero.json");
                        write(root / "s.json", R"({"objects": [{"template": "templates/zero.json"}]})");
                    },
                    "templates/zero.json: is a device, not a regular file"},
        HostileCase{"scene_is_a_folder", [](const auto& root) { std::filesystem::create_directories(root / "s.json"); },
                    "s.json: is a folder, not a file"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(LoaderErrors, AFailedLoadIsRememberedAndTheFileNotReadAgain) {
    TempDir dir;
    // The text breaks off after the colon, so it fails as JSON before any key is looked at.
    write(dir.path() / "templates/broken.json", "{ \"object\": ");
    write(dir.path() / "s.json", R"({"objects": [{"template": "templates/broken.json"}, {"template": "templates/broken.json"},
                                                 {"template": "templates/broken.json"}]})");
    platform::TypeRegistry types;
    register_types(types);
    platform::Assets assets(dir.path(), types);
    platform::LoadErrors errors;
    assets.check_scene_file("s.json", errors);
    // Every reference is reported, each with the file's own error.
    ASSERT_EQ(errors.messages().size(), 3u) << errors.joined();
    for (size_t i = 0; i < 3; ++i) {
        // Message i belongs to object i, so the errors come in file order, and the later
        // references repeat the remembered error in full.
        EXPECT_NE(errors.messages()[i].find("/objects/" + std::to_string(i) + "/template: templates/broken.json: not valid JSON"),
                  std::string::npos)
            << errors.messages()[i];
    }
    // Mended on disk, the file is still the broken one it was: it was read once, not once per reference.
    write(dir.path() / "templates/broken.json", R"({"object": {"name": "fine"}})");
    // A new list, so the message found below can come only from this load and not from the check
    // above.
    platform::LoadErrors again;
    // The same Assets object is asked again on purpose of its memory: a new one would read the
    // mended file. The result is empty, and the old error is reported once more.
    EXPECT_FALSE(assets.load<Template>("templates/broken.json", again));
    EXPECT_NE(again.joined().find("templates/broken.json: not valid JSON"), std::string::npos) << again.joined();
}

TEST(LoaderErrors, EveryErrorOfAFileIsReported) {
    TempDir dir;
    std::ofstream(dir.path() / "s.json")
        << R"({"objects": [{"components": [{"type": "Settings", "count": "x", "speed": true}, {"type": "Ghost"}]}]})";
    platform::TypeRegistry types;
    register_types(types);
    platform::World world(types);
    platform::Assets assets(dir.path(), types);
    platform::LoadErrors errors;
    assets.check_scene_file("s.json", errors);
    // The three are the text given for count, the boolean given for speed and the unregistered
    // type "Ghost". A bad field must stop neither the rest of its component nor the components
    // after it.
    EXPECT_EQ(errors.messages().size(), 3u) << errors.joined();
}

}  // namespace

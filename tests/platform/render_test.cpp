// Materials, shaders, renderers and their own copies, cameras, poses and the render list.

#include "common/test_world.h"
#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::Camera;
using platform::Material;
using platform::MaterialRef;
using platform::ObjectRef;
using platform::Ref;
using platform::Renderer;
using platform::Vec3;
using testing_support::TempDir;

namespace {

// A 1 x 1 PNG.
const unsigned char k_png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
                               0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
                               0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Makes the parent folders first, because an ofstream does not create them. An existing file is
// replaced, which lets a test write scene.json again and again. The temporary stream closes at the
// end of its statement, so the text is on file before anyone reads it.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// An assets folder with two shaders, materials on them, a ramp texture and a scene of renderers.
class RenderAssets : public ::testing::Test {
protected:
    // Lays out the files, registers the component types, then builds the asset cache and the world
    // on the same type registry. The asset kinds are registered before a test loads a scene, since
    // a Renderer's material and an Animator's controller are both asset files.
    RenderAssets() {
        const auto& root = dir.path();
        write(root / "shaders/toon.json", R"({"name": "Toon/Outline HQ", "lighting": "toon", "outline": true,
            "properties": {"_Outline": {"type": "float", "default": 0.005}, "_Ramp": {"type": "texture"}}})");
        write(root / "shaders/glass.json", R"({"transparent": true, "lighting": "unlit"})");
        write(root / "materials/RedUniform.json", R"({"shader": "shaders/toon.json", "color": [1, 0, 0],
            "floats": {"_Outline": 0.02}, "textures": {"_Ramp": "textures/ramp.png"}})");
        write(root / "materials/plain.json", R"({"name": "Plain", "shader": "shaders/toon.json"})");
        write(root / "materials/glass.json", R"({"shader": "shaders/glass.json", "color": [1, 1, 1, 0.5]})");
        std::filesystem::create_directories(root / "textures");
        // Binary mode keeps the 0x0a bytes as they are on platforms that translate line ends when
        // writing text.
        std::ofstream(root / "textures/ramp.png", std::ios::binary).write(reinterpret_cast<const char*>(k_png), sizeof k_png);
        types.add<Renderer>("Renderer");
        types.add<Camera>("Camera");
        types.add<platform::Animator>("Animator");
        assets = std::make_unique<platform::Assets>(root, types);
        platform::register_render_asset_kinds(*assets);
        platform::register_animation_asset_kinds(*assets);
        world = std::make_unique<platform::World>(types);
        // The world gets a plain pointer; the fixture keeps ownership of the cache.
        world->services().assets = assets.get();
    }
    // Loads a scene file given as text.
    void load(const std::string& scene) {
        write(dir.path() / "scene.json", scene);
        assets->load_scene_file(*world, "scene.json");
        // This frame also moves game time on by 1/60 s, which a test that needs an exact animation
        // time has to subtract.
        world->frame(1.0 / 60);  // starts
    }
    Ref<Renderer> renderer(const char* name) { return world->find(name).get<Renderer>(); }

    // Members are destroyed in reverse order, so the world goes before the assets it points to,
    // and the types and the folder go last. Keep this order when adding members.
    TempDir dir;
    platform::TypeRegistry types;
    std::unique_ptr<platform::Assets> assets;
    std::unique_ptr<platform::World> world;
};

// Both renderers name the same material file and so start with the same material object, which the
// sharing and copying tests depend on.
const char* k_two_boxes = R"({"objects": [
    {"name": "A", "components": [{"type": "Renderer", "mesh": "box", "material": "materials/RedUniform.json"}]},
    {"name": "B", "position": [0, 0, 5], "components": [{"type": "Renderer", "mesh": "sphere", "material": "materials/RedUniform.json"}]}
]})";

TEST_F(RenderAssets, MaterialFileGivesNameShaderColourAndProperties) {
    MaterialRef m = platform::load_material(*assets, "materials/RedUniform.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "RedUniform");  // the file name when the file gives none
    ASSERT_TRUE(m->shader);
    EXPECT_EQ(m->shader->name, "Toon/Outline HQ");
    EXPECT_TRUE(m->shader->outline);
    // The file gives three colour numbers; the missing alpha becomes 1.
    EXPECT_EQ(m->color, (platform::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(m->get_float("_Outline"), 0.02f);
    ASSERT_TRUE(m->get_texture("_Ramp"));
    // The texture path in the material is taken from the assets root, not from the materials
    // folder: the file lies at textures/ramp.png under the root.
    EXPECT_EQ(m->get_texture("_Ramp")->width, 1);
    // The same file is the same material.
    EXPECT_EQ(platform::load_material(*assets, "materials/RedUniform.json"), m);
    EXPECT_EQ(platform::load_material(*assets, "materials/plain.json")->name, "Plain");
}

TEST_F(RenderAssets, FloatsFallBackToTheShadersDefaultThenZero) {
    MaterialRef m = platform::load_material(*assets, "materials/plain.json");
    // The file plain.json sets no floats, so 0.005 comes from the default in toon.json. The lookup
    // goes from the material's own value to the shader's default and then to 0.
    EXPECT_FLOAT_EQ(m->get_float("_Outline"), 0.005f);
    // A default declared by the shader is enough for has_float; the 0 returned for an unknown name
    // is not.
    EXPECT_TRUE(m->has_float("_Outline"));
    EXPECT_FLOAT_EQ(m->get_float("_Glow"), 0.0f);
    EXPECT_FALSE(m->has_float("_Glow"));
    m->set_float("_Glow", 2.0f);  // kept although the shader does not declare it
    EXPECT_FLOAT_EQ(m->get_float("_Glow"), 2.0f);
    m->set_float("_Outline", 0.01f);
    m->set_float("_Outline", 0.03f);
    EXPECT_FLOAT_EQ(m->get_float("_Outline"), 0.03f);
    // Two entries, _Glow and _Outline: the second set of _Outline replaced the first instead of
    // adding another.
    EXPECT_EQ(m->floats().size(), 2u);
    // The shader declares _Ramp but this material assigns no texture, so the result is empty.
    EXPECT_FALSE(m->get_texture("_Ramp"));
}

TEST_F(RenderAssets, OwnCopyIsMadeOnceAfterEachSetAndNamedAsAnInstance) {
    load(k_two_boxes);
    Ref<Renderer> a = renderer("A");
    MaterialRef shared = a->shared_material();
    ASSERT_TRUE(shared);
    // Reading the shared material makes no copy; the request through material() below does.
    EXPECT_FALSE(a->has_own_copy());

    MaterialRef copy = a->material();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->name, "RedUniform (Instance)");
    EXPECT_EQ(a->shared_material(), copy);  // installed as the renderer's material
    EXPECT_EQ(copy->shader, shared->shader);
    EXPECT_FLOAT_EQ(copy->get_float("_Outline"), 0.02f);
    EXPECT_EQ(a->material(), copy);  // later requests: the same copy
    EXPECT_TRUE(a->has_own_copy());

    // Changing the copy leaves the asset and the other renderer alone.
    copy->set_float("_Outline", 0.0f);
    copy->color = platform::Color{0, 1, 0, 1};
    EXPECT_FLOAT_EQ(shared->get_float("_Outline"), 0.02f);
    // B still holds the asset itself, because the copy was installed on A alone.
    EXPECT_EQ(renderer("B")->shared_material(), shared);

    // Setting a material again, even the copy itself, means a fresh copy at the next request.
    a->set_shared_material(shared);
    EXPECT_EQ(a->shared_material(), shared);
    MaterialRef second = a->material();
    EXPECT_NE(second, copy);
    EXPECT_EQ(second->name, "RedUniform (Instance)");
    // Setting a material clears the mark of an own copy even when it is the very copy made before.
    // The next request therefore copies the copy, and the name gains a second suffix.
    a->set_shared_material(second);
    EXPECT_EQ(a->material()->name, "RedUniform (Instance) (Instance)");

    // No material: nothing to copy.
    a->set_shared_material(nullptr);
    EXPECT_FALSE(a->material());
}

TEST_F(RenderAssets, AChangeToASharedMaterialShowsOnEveryRendererUsingIt) {
    load(k_two_boxes);
    // Written through A without asking for a copy, so the change lands on the asset that B uses
    // too.
    renderer("A")->shared_material()->color = platform::Color{0, 0, 1, 1};
    EXPECT_EQ(renderer("B")->shared_material()->color, (platform::Color{0, 0, 1, 1}));
    platform::RenderList list;
    platform::build_render_list(*world, 1.0f, list);
    // The scene has no camera, yet both renderers are listed.
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].material, list.items[1].material);
    EXPECT_EQ(list.items[1].material->color, (platform::Color{0, 0, 1, 1}));
}

TEST_F(RenderAssets, RenderListHoldsEnabledRenderersOnActiveObjectsOpaqueFirstThenFarToNear) {
    load(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Near glass", "position": [0, 0, 2], "components": [{"type": "Renderer", "mesh": "box", "material": "materials/glass.json"}]},
        {"name": "Far glass", "position": [0, 0, 9], "components": [{"type": "Renderer", "mesh": "box", "material": "materials/glass.json"}]},
        {"name": "Off", "components": [{"type": "Renderer", "mesh": "box"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Renderer", "mesh": "box"}]},
        {"name": "No mesh", "components": [{"type": "Renderer"}]},
        {"name": "Solid", "position": [1, 2, 3], "components": [{"type": "Renderer", "mesh": "capsule"}]}
    ]})");
    // Switched off from code after loading. With the inactive object and the renderer without a
    // mesh, that makes three of the six renderers that must stay out of the list.
    renderer("Off")->set_enabled(false);
    platform::RenderList list;
    platform::build_render_list(*world, 0.5f, list);
    ASSERT_TRUE(list.view.has_camera);
    ASSERT_EQ(list.items.size(), 3u);
    // The opaque items come first and opaque_count marks where the transparent ones begin: item 0
    // is the capsule, items 1 and 2 are the glass boxes.
    EXPECT_EQ(list.opaque_count, 1u);
    EXPECT_EQ(list.items[0].mesh->name, "capsule");
    // A renderer without a material is still drawn, counts as opaque and carries a null material,
    // so users of the list must expect null.
    EXPECT_EQ(list.items[0].material, nullptr);
    // Column 3 of the matrix holds the translation, as glm stores matrices by column.
    EXPECT_EQ(Vec3(list.items[0].model[3]), Vec3(1, 2, 3));
    // The camera sits at the origin looking along +Z, so the depth is the z position. The near box
    // comes first in the scene, so 9 before 2 results from sorting and not from scene order.
    EXPECT_FLOAT_EQ(list.items[1].view_depth, 9.0f);
    EXPECT_FLOAT_EQ(list.items[2].view_depth, 2.0f);
}

TEST_F(RenderAssets, MainCameraIsTheTaggedOneElseTheFirst) {
    load(R"({"objects": [
        {"name": "First", "components": [{"type": "Camera"}]},
        {"name": "Tagged", "tag": "MainCamera", "components": [{"type": "Camera", "field_of_view": 40}]}
    ]})");
    EXPECT_EQ(Camera::main(*world)->object(), world->find("Tagged"));
    // An inactive object loses its claim even with the tag, and the choice falls back to the other
    // camera.
    world->find("Tagged").set_active(false);
    EXPECT_EQ(Camera::main(*world)->object(), world->find("First"));
    world->find("First").get<Camera>()->set_enabled(false);
    // With one camera's object inactive and the other camera disabled, the result is an empty
    // reference, so callers have to check it.
    EXPECT_FALSE(Camera::main(*world));
}

TEST_F(RenderAssets, CameraMapsWorldPointsToScreenPixelsAndBack) {
    load(R"({"objects": [{"name": "Cam", "position": [0, 1, -10], "rotation": [0, 0, 0],
                          "components": [{"type": "Camera", "field_of_view": 90}]}]})");
    Ref<Camera> cam = Camera::main(*world);
    const platform::Vec2 screen(540, 960);
    const Vec3 centre = cam->world_to_screen_point(Vec3(0, 1, 0), screen);
    // The looked-at point lands in the middle of the 540 x 960 screen, and z gives the distance
    // ahead of the camera: from -10 to 0 is 10.
    EXPECT_NEAR(centre.x, 270.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 480.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-4f);
    // At 90 degrees the top edge of the screen is as far up as the point is ahead; +X is right.
    const Vec3 top_right = cam->world_to_screen_point(Vec3(5, 11, 0), screen);
    // The point is 10 above the camera and 10 ahead, which is the top edge at 90 degrees. Screen y
    // counts downward, so that edge is 0 and not 960.
    EXPECT_NEAR(top_right.y, 0.0f, 1e-2f);
    // The field of view is vertical, so the half width at distance 10 is 10 * 540 / 960 = 5.625. A
    // point 5 to the right lands near 270 + 270 * 5 / 5.625 = 510.
    EXPECT_GT(top_right.x, 270.0f);
    const Vec3 dir = cam->screen_point_to_direction(platform::Vec2(top_right.x, top_right.y), screen);
    // The expected direction is the point minus the camera position, (5, 11, 0) - (0, 1, -10). A
    // dot product of 1 between unit vectors means they point the same way.
    EXPECT_NEAR(glm::dot(dir, glm::normalize(Vec3(5, 10, 10))), 1.0f, 1e-5f);
}

TEST_F(RenderAssets, SceneFieldErrorsNameTheFileAndPath) {
    // Holds two faults, an unknown key and a missing shader. Two cases below load this file and
    // look for one fault each, so the loader has to report both in one error and not stop at the
    // first.
    write(dir.path() / "materials/broken.json", R"({"shader": "shaders/none.json", "colour": [1, 0, 0]})");
    write(dir.path() / "shaders/bad.json", R"({"lighting": "neon", "properties": {"_Outline": {"type": "number"}}})");
    // Wrong itself and built on a wrong shader: the three cases using it expect the faults of both
    // files in the one error text.
    write(dir.path() / "materials/on_bad.json", R"({"shader": "shaders/bad.json", "floats": {"_Outline": "wide"}})");
    struct Case {
        const char* component;
        const char* message;
    };
    // Each message starts with the file at fault, then the path of the value inside it; a nested
    // file adds its own name after the path that refers to it.
    const Case cases[] = {
        {R"({"type": "Renderer", "mesh": "teapot"})", "scene.json: /objects/0/components/0/mesh: no built-in mesh \"teapot\""},
        {R"({"type": "Renderer", "mesh": "meshes/none.obj"})", "meshes/none.obj: file not found"},
        {R"({"type": "Renderer", "material": "materials/none.json"})", "materials/none.json: file not found"},
        {R"({"type": "Renderer", "material": "materials/broken.json"})", "materials/broken.json: /colour: unknown key \"colour\""},
        {R"({"type": "Renderer", "material": "materials/broken.json"})", "materials/broken.json: /shader: shaders/none.json: file not found"},
        {R"({"type": "Renderer", "material": "materials/on_bad.json"})", "shaders/bad.json: /lighting: expected \"standard\", \"toon\" or \"unlit\""},
        {R"({"type": "Renderer", "material": "materials/on_bad.json"})", "shaders/bad.json: /properties/_Outline/type: expected \"float\" or \"texture\""},
        {R"({"type": "Renderer", "material": "materials/on_bad.json"})", "materials/on_bad.json: /floats/_Outline: expected a number"},
        {R"({"type": "Renderer", "material": 3})", "scene.json: /objects/0/components/0/material: expected a material path"},
    };
    for (const Case& k : cases) {
        write(dir.path() / "scene.json", std::string(R"({"objects": [{"name": "X", "components": [)") + k.component + "]}]}");
        // A fresh cache each time, so that every broken asset is read again.
        platform::Assets fresh(dir.path(), types);
        platform::register_render_asset_kinds(fresh);
        platform::World w(types);
        // The cache is declared before the world that points to it, so it outlives that world at
        // the end of each pass.
        w.services().assets = &fresh;
        try {
            fresh.load_scene_file(w, "scene.json");
            // Reached when loading did not throw; the failure is recorded and the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << k.component;
        } catch (const platform::BadInput& e) {
            // A substring search, because the text may hold further errors besides the one this
            // case is about.
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(RenderAssets, AnimatorPoseMovesTheRenderersUnderIt) {
    write(dir.path() / "animators/a.json", R"({"parameters": [], "layers": [{"name": "Base", "default_state": "Run",
        "states": [{"name": "Run", "length": 1.0, "loop": true, "pose": "run"}]}]})");
    load(R"({"objects": [{"name": "Body", "components": [{"type": "Animator", "controller": "animators/a.json"}],
        "children": [{"name": "Mesh", "position": [0, 1, 0], "components": [{"type": "Renderer", "mesh": "box"}]}]}]})");
    auto animator = world->find("Body").get<platform::Animator>();
    // Loading already ran one frame of 1/60 s; subtracting it brings the total to 0.25 s of the 1
    // s clip.
    animator->advance(0.25f - 1.0f / 60.0f);  // a quarter through the clip: the top of a step
    const platform::PoseOffset pose = platform::procedural_pose("run", animator->pose(0).from.phase);
    // Guards the test itself: with a pose that does not lift, the height check below would have
    // nothing to show.
    ASSERT_GT(pose.position.y, 0.0f);
    platform::RenderList list;
    platform::build_render_list(*world, 1.0f, list);
    ASSERT_EQ(list.items.size(), 1u);
    // The mesh sits at height 1 under the body, so anything above 1 is the pose of the animator on
    // its parent.
    EXPECT_GT(list.items[0].model[3].y, 1.0f);
    // The pose goes into the matrix of the render list and leaves the object's own placement as it
    // was.
    EXPECT_NE(list.items[0].model, world->find("Mesh").local_to_world());
    // Switched off, the animator shows no pose.
    animator->set_enabled(false);
    // The same list is filled again, so the build must replace old items; otherwise item 0 would
    // still hold the posed matrix.
    platform::build_render_list(*world, 1.0f, list);
    EXPECT_EQ(list.items[0].model, world->find("Mesh").local_to_world());
}

TEST(Poses, FamiliesMoveTheWayTheirNamesSay) {
    using platform::procedural_pose;
    EXPECT_EQ(procedural_pose("", 0.3f).position, Vec3(0.0f));
    // An unknown pose name is no error: it gives no offset, just like the empty name.
    EXPECT_EQ(procedural_pose("unknown_pose", 0.3f).position, Vec3(0.0f));
    EXPECT_GT(procedural_pose("jump_high", 0.5f).position.y, 0.3f);
    EXPECT_GT(procedural_pose("attack_punch", 0.5f).position.z, 0.2f);  // lunges forward
    // Falling over backward: forward ends up pointing up.
    const Vec3 fallen = procedural_pose("fall", 1.0f).rotation * platform::k_vec3_forward;
    // More than 0.95 upward means within about 18 degrees of straight up.
    EXPECT_GT(fallen.y, 0.95f);
    // Looping poses come back to where they started.
    const auto a = procedural_pose("bob", 0.0f);
    const auto b = procedural_pose("bob", 1.0f);
    EXPECT_NEAR(a.position.y, b.position.y, 1e-5f);
}

}  // namespace

#pragma once
// What the scene looks like: textures, shaders and materials (assets), the Renderer, Camera and Light
// components, and the frame's render list that a drawing backend consumes. Everything here is plain
// data and logic; the window runner's OpenGL backend draws the list.
//
// Sections:
//   Assets        Texture, Shader, Material (and the loaders)
//   Components    Renderer (a mesh drawn with a material), Camera, Light
//   Poses         the procedural poses of animators, as offsets of the animated object
//   Render list   what to draw this frame, built from the world
//
// Asset files:
//   assets/textures/NAME.png   an image (ramp textures, ...)
//   assets/shaders/NAME.json   { "name": "Toon/Outline HQ", "lighting": "toon", "outline": true,
//                                "transparent": false,
//                                "properties": { "_Outline": {"type": "float", "default": 0.005},
//                                                "_Ramp": {"type": "texture"} } }
//                              lighting: "standard" (diffuse), "toon" (banded, or by the "_Ramp"
//                              texture), "unlit"; "outline": draws an outline "_Outline" units wide;
//                              "transparent": blended by the main colour's alpha.
//   assets/materials/NAME.json { "name": "BlackUniform", "shader": "shaders/toon_outline.json",
//                                "color": [r, g, b, a], "floats": {"_Outline": 0.01},
//                                "textures": {"_Ramp": "textures/ramp.png"} }
//                              "name" defaults to the file name without its extension.
//
// Materials are shared and changeable: every renderer that draws with a material shows a change made
// to it. A renderer hands out its own copy of its material on request (see Renderer::material).

#include "platform/assets.h"
#include "platform/math.h"
#include "platform/mesh.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Animator;

// ---------------------------------------------------------------------------------------------- Assets

// An image file under assets/textures/ (PNG). Holds the path and pixel size; the window runner decodes it.
struct Texture {
    std::string path;  // under the assets folder
    int width = 0;
    int height = 0;
};

enum class ShaderLighting { standard, toon, unlit };
enum class ShaderPropertyType { float_value, texture };

// A property a shader declares, with the value a material has until it sets its own.
struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::float_value;
    float default_float = 0.0f;
};

// How a material is drawn. Read-only once loaded; materials refer to shaders, compared by identity.
struct Shader {
    std::string path;  // under the assets folder
    std::string name;  // "Toon/Outline HQ" ...
    ShaderLighting lighting = ShaderLighting::standard;
    bool outline = false;
    bool transparent = false;
    std::vector<ShaderProperty> properties;

    // The declared property of that name, or null.
    const ShaderProperty* find_property(std::string_view property) const;
    // True when the shader declares a property of that name and type.
    bool has_property(std::string_view property, ShaderPropertyType type) const;
};

// A shader with its values: the main colour and named float and texture properties.
class Material {
public:
    // The material's name ("BlackUniform", "BlackUniform (Instance)" for an own copy).
    std::string name;
    // The asset path it was read from; empty for copies and materials made in code.
    std::string path;
    AssetRef<Shader> shader;
    // The main colour.
    Color color{1.0f, 1.0f, 1.0f, 1.0f};

    // A float property: the value set on the material, else the shader's default, else 0.
    float get_float(std::string_view property) const;
    // Sets a float property (kept whether or not the shader declares it).
    void set_float(std::string_view property, float value);
    // True when the material sets the float or its shader declares it.
    bool has_float(std::string_view property) const;
    // A texture property; null when unset.
    AssetRef<Texture> get_texture(std::string_view property) const;
    // Sets a texture property (kept whether or not the shader declares it).
    void set_texture(std::string_view property, AssetRef<Texture> texture);

    struct FloatValue {
        std::string name;
        float value = 0.0f;
    };
    struct TextureValue {
        std::string name;
        AssetRef<Texture> texture;
    };
    // The values set on the material, in the order first set.
    const std::vector<FloatValue>& floats() const { return floats_; }
    const std::vector<TextureValue>& textures() const { return textures_; }

private:
    std::vector<FloatValue> floats_;
    std::vector<TextureValue> textures_;
};

// Materials are handed out changeable; the handle tests false when unset.
using MaterialRef = std::shared_ptr<Material>;

// Loads a material asset (once; later loads return the same material).
MaterialRef load_material(Assets& assets, const std::string& path);
// Registers the texture, shader, material and mesh asset kinds (folders "textures", "shaders",
// "materials", "meshes").
void register_render_asset_kinds(Assets& assets);

template <>
struct FieldCodec<MaterialRef> {
    static std::string kind() { return "material"; }
    // A material file under the assets folder ("materials/BlackUniform.json"), or null.
    static void read(MaterialRef& out, const nlohmann::json& v, LoadContext& ctx);
};

// ------------------------------------------------------------------------------------------ Components

// Draws a mesh with a material at its object's placement, while enabled on an active object.
// Scene fields: "mesh" (a built-in name or a mesh file), "material" (a material file).
class Renderer : public Component {
public:
    static constexpr bool behaviour = false;
    AssetRef<Mesh> mesh;

    // The material it draws with, shared with every renderer that uses it (may be unset).
    const MaterialRef& shared_material() const { return material_; }
    // Sets the material it draws with. The next request for its own copy copies this one.
    void set_shared_material(MaterialRef material);
    // Its own copy of its material. The first request after the material was set copies it, names the
    // copy after it with " (Instance)" appended and draws with the copy from then on; later requests
    // return the same copy until the material is set again. Unset when it has no material.
    const MaterialRef& material();
    // True when it draws with the copy that `material()` made.
    bool has_own_copy() const { return own_copy_; }

    static void describe(TypeBuilder<Renderer>& t);

private:
    MaterialRef material_;
    bool own_copy_ = false;
};

// The suffix of an own copy's name.
inline constexpr std::string_view k_instance_suffix = " (Instance)";

// A camera looking along its object's forward (+Z). The main camera draws the frame.
// Scene fields: "field_of_view", "near_clip", "far_clip", "clear_color".
class Camera : public Component {
public:
    // Vertical field of view in degrees.
    float field_of_view = 60.0f;
    float near_clip = 0.3f;
    float far_clip = 1000.0f;
    Color clear_color{0.19f, 0.30f, 0.47f, 1.0f};

    // The main camera: the first camera enabled on an active object tagged "MainCamera", else the first
    // enabled camera on an active object; unset when there is none.
    static Ref<Camera> main(World& world);

    // World to camera space (left-handed, looking along +Z).
    Mat4 view_matrix() const;
    // Camera to clip space for a screen of that width over height.
    Mat4 projection_matrix(float aspect) const;
    // A world point in screen pixels from the top-left (x, y) and its distance along the view (z).
    Vec3 world_to_screen_point(Vec3 world_point, Vec2 screen_size) const;
    // The direction from the camera through a screen point (pixels from the top-left), unit length.
    Vec3 screen_point_to_direction(Vec2 screen_point, Vec2 screen_size) const;

    static void describe(TypeBuilder<Camera>& t);
};

// A directional light shining along its object's forward. Without one the scene has a light from
// above and behind the camera. Scene fields: "color", "intensity", "ambient".
class Light : public Component {
public:
    Color color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;
    // Share of the light that reaches surfaces facing away from it.
    float ambient = 0.35f;

    static void describe(TypeBuilder<Light>& t);
};

// --------------------------------------------------------------------------------------------- Poses

// How a procedural pose moves the animated object: an offset in its own axes and a turn about its pivot.
struct PoseOffset {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The offset of a named procedural pose at a phase 0..1 of its clip ("bob", "run", "attack", "fall" ...;
// names are matched by family, e.g. every "attack_*" lunges). Unknown or empty names give no offset.
PoseOffset procedural_pose(std::string_view pose, float phase);
// The combined offset an animator shows now: each layer's pose, blended across its transition and
// weighted by the layer's weight.
PoseOffset animator_pose(const Animator& animator);

// --------------------------------------------------------------------------------------- Render list

// One mesh to draw. The pointers stay valid until the world changes.
struct RenderItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;  // null: the default grey
    Mat4 model{1.0f};
    float view_depth = 0.0f;  // distance along the view, for sorting
};

// The camera and light of a frame.
struct RenderView {
    bool has_camera = false;
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    Vec3 eye{0.0f};
    Color clear_color{0.19f, 0.30f, 0.47f, 1.0f};
    Vec3 light_direction{0.3f, -0.8f, 0.5f};  // the way the light travels, unit length
    Color light_color{1.0f, 0.96f, 0.9f, 1.0f};
    float ambient = 0.35f;
};

struct RenderList {
    RenderView view;
    // Opaque items in scene order, then see-through ones from far to near.
    std::vector<RenderItem> items;
    size_t opaque_count = 0;
};

// True when a material is drawn see-through (its shader is transparent).
bool is_transparent(const Material* material);

// Fills `out` (cleared first, storage kept) from the world: the main camera's view for a screen of
// that aspect, the light, and every renderer enabled on an active object that has a mesh, placed by its
// object and by the pose of the nearest animator on it or above it.
void build_render_list(World& world, float aspect, RenderList& out);

}  // namespace platform

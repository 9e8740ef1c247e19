// Rendering data and logic: asset loaders, materials, renderers and their own copies, cameras, lights,
// procedural poses and the frame's render list.
//
// Sections: loaders, Shader and Material, Renderer, Camera and Light, poses, render list.

#include "platform/render.h"

#include "platform/animation.h"

#include <stb_image.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Reads texture, shader and material files into shared assets, and turns the live world into one
// flat, ordered list of meshes to draw per frame. The loaders registered by
// register_render_asset_kinds return null when they add an error; the material loader goes back
// through Assets for its shader and textures. Renderers hold materials that may be shared, and
// switch to a private copy only when material() is called. build_render_list ties the rest
// together: it takes the view from the main camera, light from the first light, and each placement
// from the object plus its animator's pose. It reads materials without copying them.
constexpr float k_pi = 3.14159265358979f;

// -------------------------------------------------------------------------------------------- loaders

std::shared_ptr<const void> load_texture(const std::filesystem::path& file, const std::string& path, LoadErrors& errors) {
    if (!std::filesystem::is_regular_file(file)) {
        errors.add(path + ": file not found");
        return nullptr;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    // stbi_info reads only the image header, so the size is known without decoding any pixels.
    if (stbi_info(file.string().c_str(), &w, &h, &channels) == 0 || w <= 0 || h <= 0) {
        errors.add(path + ": not a readable image (PNG expected)");
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    texture->path = path;
    texture->width = w;
    texture->height = h;
    return texture;
}

// Reports every key of `j` that is not in `known`.
void check_keys(const nlohmann::json& j, std::initializer_list<std::string_view> known, const std::string& where,
                LoadErrors& errors) {
    // Callers check that the value is an object first, because key() throws on iterators of other
    // JSON values. The loop goes on after an unknown key, so one load reports them all.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            errors.add(where + "/" + it.key() + ": unknown key \"" + it.key() + "\"");
        }
    }
}

// "materials/BlackUniform.json" gives "BlackUniform", the name used when the file sets none.
std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

std::shared_ptr<const void> load_shader(Assets& assets, const std::string& path, LoadErrors& errors) {
    // The list may already hold errors from elsewhere, so success is judged by whether its size
    // has grown since this point, not by whether it is empty.
    const size_t before = errors.messages().size();
    const nlohmann::json j = assets.read_json(path, errors);
    if (errors.messages().size() != before) return nullptr;
    const std::string at = path + ": ";
    if (!j.is_object()) {
        errors.add(at + "/: expected a shader object");
        return nullptr;
    }
    check_keys(j, {"name", "lighting", "outline", "transparent", "properties"}, at, errors);
    auto shader = std::make_shared<Shader>();
    shader->path = path;
    shader->name = stem_of(path);
    if (j.contains("name")) {
        if (j["name"].is_string()) {
            shader->name = j["name"].get<std::string>();
        } else {
            errors.add(at + "/name: expected a string");
        }
    }
    if (j.contains("lighting")) {
        const nlohmann::json& l = j["lighting"];
        // Comparing a JSON value with a string is simply false for a number, object or null, so a
        // wrong type ends in the error branch without a separate check.
        if (l == "standard") {
            shader->lighting = ShaderLighting::standard;
        } else if (l == "toon") {
            shader->lighting = ShaderLighting::toon;
        } else if (l == "unlit") {
            shader->lighting = ShaderLighting::unlit;
        } else {
            errors.add(at + "/lighting: expected \"standard\", \"toon\" or \"unlit\"");
        }
    }
    for (const char* flag : {"outline", "transparent"}) {
        if (!j.contains(flag)) continue;
        if (!j[flag].is_boolean()) {
            errors.add(at + "/" + flag + ": expected true or false");
            continue;
        }
        (std::string_view(flag) == "outline" ? shader->outline : shader->transparent) = j[flag].get<bool>();
    }
    if (j.contains("properties")) {
        const nlohmann::json& props = j["properties"];
        if (!props.is_object()) {
            errors.add(at + "/properties: expected an object of properties by name");
        } else {
            for (auto it = props.begin(); it != props.end(); ++it) {
                const std::string where = at + "/properties/" + it.key();
                const nlohmann::json& p = it.value();
                if (!p.is_object() || !p.contains("type")) {
                    errors.add(where + ": expected {\"type\": \"float\" or \"texture\", ...}");
                    continue;
                }
                check_keys(p, {"type", "default"}, where, errors);
                ShaderProperty prop;
                prop.name = it.key();
                // The same type-safe comparison is used here: a "type" that is not a string
                // matches neither name and is reported.
                if (p["type"] == "float") {
                    prop.type = ShaderPropertyType::float_value;
                    if (p.contains("default")) {
                        if (!json_float(p["default"], prop.default_float)) {
                            errors.add(where + "/default: " + float_error(p["default"]));
                        }
                    }
                } else if (p["type"] == "texture") {
                    prop.type = ShaderPropertyType::texture;
                    if (p.contains("default")) errors.add(where + "/default: a texture property has no default");
                } else {
                    errors.add(where + "/type: expected \"float\" or \"texture\"");
                }
                // A property with a reported error is still added. That does no harm, since the
                // error makes the whole shader be dropped below.
                shader->properties.push_back(std::move(prop));
            }
        }
    }
    // One error anywhere, even an unknown key, rejects the whole shader. Checking only here lets a
    // single load report every problem found in the file.
    if (errors.messages().size() != before) return nullptr;
    return shader;
}

std::shared_ptr<const void> load_material_file(Assets& assets, const std::string& path, LoadErrors& errors) {
    const size_t before = errors.messages().size();
    const nlohmann::json j = assets.read_json(path, errors);
    if (errors.messages().size() != before) return nullptr;
    const std::string at = path + ": ";
    if (!j.is_object()) {
        errors.add(at + "/: expected a material object");
        return nullptr;
    }
    check_keys(j, {"name", "shader", "color", "floats", "textures"}, at, errors);
    auto material = std::make_shared<Material>();
    material->path = path;
    material->name = stem_of(path);
    if (j.contains("name")) {
        if (j["name"].is_string()) {
            material->name = j["name"].get<std::string>();
        } else {
            errors.add(at + "/name: expected a string");
        }
    }
    // A nested asset's own errors carry its path; this file's path and key say where it was referenced.
    auto load_nested = [&](std::type_index kind, const std::string& key, const nlohmann::json& v) -> std::shared_ptr<const void> {
        if (!v.is_string()) {
            errors.add(at + key + ": expected an asset path (a string)");
            return nullptr;
        }
        // Nested errors go to a list of their own so that each can be prefixed before it joins the
        // caller's list, giving for example "materials/a.json: /shader: " followed by the nested
        // message. They then count as errors of this material too, so a broken shader or texture
        // also rejects the material.
        LoadErrors inner;
        auto asset = assets.load_any(kind, v.get<std::string>(), inner);
        for (const std::string& m : inner.messages()) errors.add(at + key + ": " + m);
        return asset;
    };
    if (j.contains("shader") && !j["shader"].is_null()) {
        // The asset comes back as a pointer to void. The static cast is only valid because the
        // kind asked for is the same type; keep the two in step. A failed load stays null through
        // the cast.
        material->shader = std::static_pointer_cast<const Shader>(load_nested(typeid(Shader), "/shader", j["shader"]));
    }
    if (j.contains("color")) {
        const nlohmann::json& c = j["color"];
        // Three or four entries are accepted, and the loop below stops at the first one that is
        // not a number.
        bool ok = c.is_array() && (c.size() == 3 || c.size() == 4);
        for (size_t i = 0; ok && i < c.size(); ++i) ok = c[i].is_number();
        // Alpha starts at 1, so [0.2, 0.4, 0.6] becomes an opaque 0.2, 0.4, 0.6, 1.
        float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (size_t i = 0; ok && i < c.size(); ++i) {
            if (!json_float(c[i], f[i])) {
                errors.add(at + "/color/" + std::to_string(i) + ": " + float_error(c[i]));
                ok = false;
            }
        }
        if (ok) {
            material->color = Color{f[0], f[1], f[2], f[3]};
        } else if (errors.messages().size() == before) {
            errors.add(at + "/color: expected [r, g, b] or [r, g, b, a] with numbers 0 to 1");
        }
    }
    if (j.contains("floats")) {
        const nlohmann::json& f = j["floats"];
        if (!f.is_object()) {
            errors.add(at + "/floats: expected an object of numbers by property name");
        } else {
            for (auto it = f.begin(); it != f.end(); ++it) {
                float value = 0.0f;
                if (!json_float(it.value(), value)) {
                    errors.add(at + "/floats/" + it.key() + ": " + float_error(it.value()));
                    continue;
                }
                material->set_float(it.key(), value);
            }
        }
    }
    if (j.contains("textures")) {
        const nlohmann::json& t = j["textures"];
        if (!t.is_object()) {
            errors.add(at + "/textures: expected an object of texture paths by property name");
        } else {
            for (auto it = t.begin(); it != t.end(); ++it) {
                if (it.value().is_null()) {
                    // An explicit null is stored as an entry without a texture. get_texture
                    // answers null either way, but textures() lists the name.
                    material->set_texture(it.key(), nullptr);
                    continue;
                }
                auto tex = load_nested(typeid(Texture), "/textures/" + it.key(), it.value());
                material->set_texture(it.key(), std::static_pointer_cast<const Texture>(tex));
            }
        }
    }
    if (errors.messages().size() != before) return nullptr;
    return material;
}

}  // namespace

// Casting away const is valid because the loader made the object as a plain Material. The result
// is the cached object itself, so a change made through it reaches every other holder.
MaterialRef load_material(Assets& assets, const std::string& path) {
    // Materials are created changeable by their loader; the cache hands them out as const.
    return std::const_pointer_cast<Material>(assets.load<Material>(path));
}

void register_render_asset_kinds(Assets& assets) {
    assets.register_kind<Texture>("texture", load_texture, "textures");
    // The shader and material loaders keep this address to read JSON and load nested assets. The
    // Assets object must therefore stay alive and in place for as long as its loaders can run.
    Assets* a = &assets;
    assets.register_kind<Shader>(
        "shader",
        [a](const std::filesystem::path&, const std::string& path, LoadErrors& errors) { return load_shader(*a, path, errors); },
        "shaders");
    assets.register_kind<Material>(
        "material",
        [a](const std::filesystem::path&, const std::string& path, LoadErrors& errors) {
            return load_material_file(*a, path, errors);
        },
        "materials");
    register_mesh_asset_kinds(assets);
}

// Null clears the reference, while a value of the wrong type reports an error and leaves the old
// reference as it was.
void FieldCodec<MaterialRef>::read(MaterialRef& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_null()) {
        out = nullptr;
        return;
    }
    if (!v.is_string()) return ctx.error("expected a material path (a string) or null");
    out = std::const_pointer_cast<Material>(std::static_pointer_cast<const Material>(ctx.load_asset(typeid(Material), v.get<std::string>())));
}

// --------------------------------------------------------------------------------- Shader and Material

const ShaderProperty* Shader::find_property(std::string_view property) const {
    // The result points into the properties vector, so it is valid only while the shader lives and
    // its list is not changed.
    for (const ShaderProperty& p : properties) {
        if (p.name == property) return &p;
    }
    return nullptr;
}

bool Shader::has_property(std::string_view property, ShaderPropertyType type) const {
    const ShaderProperty* p = find_property(property);
    return p != nullptr && p->type == type;
}

// With a shader default of 0.005 for "_Outline", a material that sets 0.01 returns 0.01 and one
// that sets nothing returns 0.005. A name the shader declares as a texture counts as having no
// default and gives 0.
float Material::get_float(std::string_view property) const {
    for (const FloatValue& f : floats_) {
        if (f.name == property) return f.value;
    }
    if (shader) {
        const ShaderProperty* p = shader->find_property(property);
        if (p != nullptr && p->type == ShaderPropertyType::float_value) return p->default_float;
    }
    return 0.0f;
}

// Replacing an existing entry in place keeps names unique, which lets the getters stop at the
// first match, and keeps the order in which they were first set.
void Material::set_float(std::string_view property, float value) {
    for (FloatValue& f : floats_) {
        if (f.name == property) {
            f.value = value;
            return;
        }
    }
    floats_.push_back(FloatValue{std::string(property), value});
}

bool Material::has_float(std::string_view property) const {
    for (const FloatValue& f : floats_) {
        if (f.name == property) return true;
    }
    return shader && shader->has_property(property, ShaderPropertyType::float_value);
}

AssetRef<Texture> Material::get_texture(std::string_view property) const {
    for (const TextureValue& t : textures_) {
        if (t.name == property) return t.texture;
    }
    return nullptr;
}

// Setting null does not remove the entry; it keeps its place in the list with an empty texture.
void Material::set_texture(std::string_view property, AssetRef<Texture> texture) {
    for (TextureValue& t : textures_) {
        if (t.name == property) {
            t.texture = std::move(texture);
            return;
        }
    }
    textures_.push_back(TextureValue{std::string(property), std::move(texture)});
}

// ------------------------------------------------------------------------------------------- Renderer

void Renderer::set_shared_material(MaterialRef material) {
    material_ = std::move(material);
    // Clearing the flag makes the next material() call copy again, even if the material passed in
    // was itself a copy. The suffix is then appended a second time.
    own_copy_ = false;
}

// The copy has its own colour, floats and list of textures, but still points to the same shader
// and texture objects. The returned reference is to the member itself, so it shows another
// material after set_shared_material; keep a MaterialRef by value to hold on to this one.
const MaterialRef& Renderer::material() {
    if (material_ && !own_copy_) {
        auto copy = std::make_shared<Material>(*material_);
        copy->name += k_instance_suffix;
        // The copy no longer matches its file, so it must not carry that file's path.
        copy->path.clear();
        material_ = std::move(copy);
        own_copy_ = true;
    }
    return material_;
}

// The names are the keys used in scene data, so renaming one here breaks the scenes that set it.
void Renderer::describe(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh);
    t.field("material", &Renderer::material_);
}

// ------------------------------------------------------------------------------------ Camera and Light

Ref<Camera> Camera::main(World& world) {
    // Both candidates are tracked in one walk, because a tagged camera wins even when it comes
    // after an untagged one. Once it is found, the remaining callbacks return at once.
    Ref<Camera> first;
    Ref<Camera> tagged;
    world.for_each_live([&](Component& c) {
        if (tagged) return;
        auto* cam = dynamic_cast<Camera*>(&c);
        if (cam == nullptr) return;
        if (!first) first = cam->self<Camera>();
        if (cam->object().compare_tag("MainCamera")) tagged = cam->self<Camera>();
    });
    return tagged ? tagged : first;
}

Mat4 Camera::view_matrix() const {
    const ObjectRef o = object();
    // Only position and rotation are used. A scaled camera object, or one under a scaled parent,
    // must not stretch the view.
    const Mat4 placement = glm::translate(Mat4(1.0f), o.position()) * glm::mat4_cast(o.rotation());
    return glm::inverse(placement);
}

Mat4 Camera::projection_matrix(float aspect) const {
    // A zero, negative or NaN aspect falls back to 1, which keeps the projection finite, for
    // example for a window with no height.
    const float a = aspect > 0.0f ? aspect : 1.0f;
    return glm::perspectiveLH_NO(field_of_view * k_deg_to_rad, a, near_clip, far_clip);
}

// Projects to clip space, divides by w and maps -1..1 to pixels, with y flipped because screen
// rows count downwards. A point straight ahead on an 800 by 600 screen gives (400, 300). Points
// behind the camera still get an x and y, but mirrored, so callers must check that z is positive
// before using them.
Vec3 Camera::world_to_screen_point(Vec3 world_point, Vec2 screen_size) const {
    const Vec4 eye = view_matrix() * Vec4(world_point, 1.0f);
    const Vec4 clip = projection_matrix(screen_size.x / std::max(screen_size.y, 1.0f)) * eye;
    // In this projection w is the distance along the view, so it is near zero for points level
    // with the camera, where the division has no usable result.
    if (std::abs(clip.w) < 1e-6f) return Vec3(0.0f, 0.0f, eye.z);
    const float nx = clip.x / clip.w;
    const float ny = clip.y / clip.w;
    return Vec3((nx + 1.0f) * 0.5f * screen_size.x, (1.0f - ny) * 0.5f * screen_size.y, eye.z);
}

// Reverses the pixel mapping of world_to_screen_point, then scales by the tangent of half the
// field of view to get a point on the plane one unit ahead. For pixel (0, 0) of an 800 by 600
// screen at 60 degrees, nx is -1, ny is 1 and the local vector is about (-0.77, 0.577, 1) before
// it is turned and normalized.
Vec3 Camera::screen_point_to_direction(Vec2 screen_point, Vec2 screen_size) const {
    const float w = std::max(screen_size.x, 1.0f);
    const float h = std::max(screen_size.y, 1.0f);
    const float nx = screen_point.x / w * 2.0f - 1.0f;
    const float ny = 1.0f - screen_point.y / h * 2.0f;
    const float t = std::tan(field_of_view * k_deg_to_rad * 0.5f);
    const Vec3 local(nx * t * (w / h), ny * t, 1.0f);
    return normalize(object().rotation() * local);
}

void Camera::describe(TypeBuilder<Camera>& t) {
    t.field("field_of_view", &Camera::field_of_view);
    t.field("near_clip", &Camera::near_clip);
    t.field("far_clip", &Camera::far_clip);
    t.field("clear_color", &Camera::clear_color);
}

void Light::describe(TypeBuilder<Light>& t) {
    t.field("color", &Light::color);
    t.field("intensity", &Light::intensity);
    t.field("ambient", &Light::ambient);
}

// ---------------------------------------------------------------------------------------------- poses

namespace {

// substr stops at the end of the string, so a name shorter than the prefix just compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// 0 to 1 and back to 0 over the clip.
float arc(float phase) { return std::sin(k_pi * std::clamp(phase, 0.0f, 1.0f)); }
// Eases from 0 to 1 over the clip and stays there.
float settle(float phase) {
    // Smoothstep, with zero slope at both ends: a phase of 0.25 gives 0.0625 * 2.5, about 0.156.
    const float t = std::clamp(phase, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

PoseOffset offset(Vec3 position, Vec3 euler = Vec3(0.0f)) { return PoseOffset{position, euler_to_quat(euler)}; }

PoseOffset blend(const PoseOffset& a, const PoseOffset& b, float t) {
    return PoseOffset{glm::mix(a.position, b.position, t), slerp(a.rotation, b.rotation, t)};
}

}  // namespace

// The first match wins, so exact names such as "attack_spin" and "jump_land" must stay above the
// prefix tests for "attack" and "jump", which would otherwise take them. Poses built on wave
// repeat with each cycle, those on arc return to rest at the end, and those on settle hold their
// final position.
PoseOffset procedural_pose(std::string_view pose, float phase) {
    // The wave is 1 at phase 0.25, -1 at 0.75 and back at 0 at phase 1, so looping clips join
    // without a jump.
    const float wave = std::sin(2.0f * k_pi * phase);
    const float step = std::abs(wave);  // two steps per cycle
    if (pose.empty()) return {};
    if (starts_with(pose, "bob") || starts_with(pose, "idle")) return offset({0.0f, 0.03f * wave, 0.0f});
    if (starts_with(pose, "sway")) return offset({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f * wave});
    if (starts_with(pose, "look_around")) return offset({0.0f, 0.0f, 0.0f}, {0.0f, 30.0f * wave, 0.0f});
    if (starts_with(pose, "walk")) return offset({0.0f, 0.04f * step, 0.0f}, {4.0f, 0.0f, 3.0f * wave});
    if (starts_with(pose, "run")) return offset({0.0f, 0.08f * step, 0.0f}, {12.0f, 0.0f, 4.0f * wave});
    // The turn ends at 360 degrees, the same orientation as the start, so leaving the clip does
    // not snap.
    if (pose == "attack_spin") return offset({0.0f, 0.0f, 0.0f}, {0.0f, 360.0f * std::clamp(phase, 0.0f, 1.0f), 0.0f});
    if (pose == "attack_kick") return offset({0.0f, 0.1f * arc(phase), 0.0f}, {-20.0f * arc(phase), 0.0f, 0.0f});
    if (starts_with(pose, "attack")) return offset({0.0f, 0.0f, 0.25f * arc(phase)}, {15.0f * arc(phase), 0.0f, 0.0f});
    if (pose == "jump_spin") return offset({0.0f, 0.4f * arc(phase), 0.0f}, {0.0f, 360.0f * std::clamp(phase, 0.0f, 1.0f), 0.0f});
    if (pose == "jump_land") return offset({0.0f, -0.1f * arc(phase), 0.0f});
    if (starts_with(pose, "jump") || starts_with(pose, "wall_jump") || starts_with(pose, "ledge_hop") ||
        starts_with(pose, "climb")) {
        return offset({0.0f, 0.4f * arc(phase), 0.0f});
    }
    if (pose == "shimmy_left") return offset({-0.1f * arc(phase), 0.0f, 0.0f});
    if (pose == "shimmy_right") return offset({0.1f * arc(phase), 0.0f, 0.0f});
    if (starts_with(pose, "hang")) return offset({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f * wave});
    if (pose == "fall") return offset({0.0f, 0.0f, 0.0f}, {-85.0f * settle(phase), 0.0f, 0.0f});
    if (pose == "head_boom") return offset({0.0f, -0.2f * settle(phase), 0.0f}, {85.0f * settle(phase), 0.0f, 0.0f});
    if (starts_with(pose, "raise_hands_")) {
        int n = 0;
        // Reads the digits after the 12-character prefix as a decimal number; any other character
        // counts as the digit 0.
        for (char ch : pose.substr(12)) n = n * 10 + (ch >= '0' && ch <= '9' ? ch - '0' : 0);
        // The remainder spreads numbered poses over four leans: -1.5, -0.5, 0.5 and 1.5. For
        // "raise_hands_6" the remainder is 2 and the side 0.5, which is a roll of 6 degrees at mid
        // clip.
        const float side = static_cast<float>(n % 4) - 1.5f;
        return offset({0.0f, 0.12f * arc(phase), 0.05f * arc(phase)}, {-20.0f * arc(phase), 0.0f, 12.0f * side * arc(phase)});
    }
    return {};
}

// Layers add up rather than replace each other: positions are summed and rotations multiplied in
// layer order, so changing the order can change the result. An animator without layers gives no
// offset.
PoseOffset animator_pose(const Animator& animator) {
    PoseOffset total;
    for (int layer = 0; layer < animator.layer_count(); ++layer) {
        const AnimatorPose p = animator.pose(layer);
        PoseOffset o = procedural_pose(p.from.pose, p.from.phase);
        if (p.blend > 0.0f) o = blend(o, procedural_pose(p.to.pose, p.to.phase), p.blend);
        // Weighting blends from the rest pose: a "bob" at its peak of 0.03 on a layer of weight
        // 0.5 adds 0.015. A weight of 0 leaves the total unchanged.
        o = blend(PoseOffset{}, o, std::clamp(p.weight, 0.0f, 1.0f));
        total.position += o.position;
        total.rotation = total.rotation * o.rotation;
    }
    return total;
}

// ---------------------------------------------------------------------------------------- render list

bool is_transparent(const Material* material) {
    // A missing material or shader counts as opaque, so such a renderer is still listed in the
    // opaque pass.
    return material != nullptr && material->shader && material->shader->transparent;
}

namespace {

// The object's placement with the pose of the nearest animator on it or above it.
Mat4 posed_placement(ObjectRef object) {
    const Mat4 placement = object.local_to_world();
    for (ObjectRef o = object; o; o = o.parent()) {
        const Ref<Animator> a = o.get<Animator>();
        if (!a) continue;
        // The nearest animator decides alone. If it is disabled or has no controller the search
        // ends here, and an animator further up does not move the object.
        if (!a->is_active_and_enabled() || !a->has_controller()) return placement;
        const PoseOffset pose = animator_pose(*a);
        // At rest the placement is returned exactly as it is, which saves a matrix inverse and its
        // rounding error.
        if (pose.position == Vec3(0.0f) && pose.rotation == k_quat_identity) return placement;
        const Mat4 pivot = o.local_to_world();
        const Mat4 local_pose = glm::translate(Mat4(1.0f), pose.position) * glm::mat4_cast(pose.rotation);
        // Read from right to left: the placement is taken into the animator's space, moved by the
        // pose and taken back to the world. All objects below the animator thus move as one rigid
        // group about its pivot, and the offset follows its axes and scale: 0.1 up under a scale
        // of 2 moves 0.2 in the world.
        return pivot * local_pose * glm::inverse(pivot) * placement;
    }
    return placement;
}

}  // namespace

void build_render_list(World& world, float aspect, RenderList& out) {
    out.items.clear();
    out.opaque_count = 0;
    RenderView& v = out.view;
    // The caller reuses the list between frames, so the view is reset first; otherwise an old
    // camera or light would remain after it is gone from the world.
    v = RenderView{};
    Vec3 view_forward = k_vec3_forward;
    // Without a camera the view keeps its defaults and the items are still gathered, with depths
    // measured from the origin along k_vec3_forward.
    if (const Ref<Camera> cam = Camera::main(world)) {
        v.has_camera = true;
        v.view = cam->view_matrix();
        v.projection = cam->projection_matrix(aspect);
        v.eye = cam->object().position();
        v.clear_color = cam->clear_color;
        view_forward = cam->object().forward();
        // The fallback light turns with the camera. It must be set before the search for lights,
        // which overwrites it when one is found.
        v.light_direction = normalize(cam->object().rotation() * Vec3(0.3f, -0.8f, 0.5f));
    }
    bool lit = false;
    world.for_each_live([&](Component& c) {
        // The first live light wins; others are ignored.
        if (lit) return;
        if (auto* light = dynamic_cast<Light*>(&c)) {
            lit = true;
            v.light_direction = light->object().forward();
            // Intensity is multiplied into the colour here, so channels can exceed 1 and users of
            // the view must not apply it again.
            v.light_color = Color{light->color.r * light->intensity, light->color.g * light->intensity,
                                  light->color.b * light->intensity, 1.0f};
            v.ambient = light->ambient;
        }
    });
    // Opaque renderers in scene order, then see-through ones, sorted far to near.
    for (const bool see_through : {false, true}) {
        world.for_each_live([&](Component& c) {
            auto* r = dynamic_cast<Renderer*>(&c);
            if (r == nullptr || !r->mesh) return;
            // This must read shared_material(), not material(), which would give every drawn
            // renderer its own copy and cut it off from changes to the shared one.
            const Material* m = r->shared_material().get();
            if (is_transparent(m) != see_through) return;
            RenderItem item;
            // The item borrows plain pointers; the renderer keeps the mesh and material alive.
            item.mesh = r->mesh.get();
            item.material = m;
            item.model = posed_placement(r->object());
            // Depth is that of the object's posed origin, not of the mesh's nearest point, and is
            // negative behind the camera. Nothing is culled here.
            item.view_depth = glm::dot(Vec3(item.model[3]) - v.eye, view_forward);
            out.items.push_back(item);
        });
        // Taken between the two passes, this count marks where the see-through items begin.
        if (!see_through) out.opaque_count = out.items.size();
    }
    // Only the see-through tail is sorted, since blending needs what lies behind to be drawn
    // first. std::sort does not keep the order of equal depths, so do not rely on scene order
    // there.
    std::sort(out.items.begin() + static_cast<std::ptrdiff_t>(out.opaque_count), out.items.end(),
              [](const RenderItem& a, const RenderItem& b) { return a.view_depth > b.view_depth; });
}

}  // namespace platform

// The OpenGL drawing backend.
//
// Sections:
//   GPU programs   the mesh program (lighting, outlines) and the line program, compiled once
//   Resources      meshes and images uploaded on first use and kept for the run
//   Scene          the main camera's view: opaque renderers with outlines, debug lines, see-through ones
//   Overlay        the retained UI and the immediate-mode GUI, through Dear ImGui's draw lists
//   Read-back      the frame's pixels

#include "platform/gl_renderer.h"

#include "platform/gl_api.h"
#include "platform/gui.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/services.h"
#include "platform/ui.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// ------------------------------------------------------------------------------------------ GPU programs

constexpr const char* k_mesh_vertex = R"(layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_outline_normal;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform mat3 u_normal_matrix;
uniform float u_outline;
out vec3 v_normal;
out vec3 v_world;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    if (u_outline > 0.0) world.xyz += normalize(u_normal_matrix * a_outline_normal) * u_outline;
    v_normal = normalize(u_normal_matrix * a_normal);
    v_world = world.xyz;
    gl_Position = u_view_projection * world;
}
)";

constexpr const char* k_mesh_fragment = R"(in vec3 v_normal;
in vec3 v_world;
uniform vec4 u_color;
uniform int u_lighting;
uniform vec3 u_light_direction;
uniform vec3 u_light_color;
uniform float u_ambient;
uniform vec3 u_eye;
uniform sampler2D u_ramp;
uniform int u_has_ramp;
out vec4 o_color;
void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 to_light = -u_light_direction;
    float ndl = dot(n, to_light);
    vec3 c = u_color.rgb;
    if (u_lighting == 0) {
        vec3 h = normalize(to_light + normalize(u_eye - v_world));
        float highlight = pow(max(dot(n, h), 0.0), 32.0) * 0.2;
        c = c * (u_ambient + (1.0 - u_ambient) * max(ndl, 0.0)) * u_light_color + highlight * u_light_color;
    } else if (u_lighting == 1) {
        float t = clamp(ndl * 0.5 + 0.5, 0.0, 1.0);
        vec3 shade = u_has_ramp == 1 ? texture(u_ramp, vec2(t, 0.5)).rgb
                                     : vec3(t < 0.45 ? 0.55 : (t < 0.75 ? 0.8 : 1.0));
        c = c * shade * u_light_color;
    }
    o_color = vec4(c, u_color.a);
}
)";

// Line ends are already in world space, so there is no model matrix here, and the colour travels
// with each vertex instead of coming from a uniform.
constexpr const char* k_line_vertex = R"(layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_projection;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

constexpr const char* k_line_fragment = R"(in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// Compiles one stage; the version line (and on ES the precisions) come first from the context kind.
GLuint compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    // GLSL wants the version directive before everything else, and the source strings above have
    // none, so the prelude must stay the first part. The null length array makes OpenGL read each
    // part up to its terminating zero.
    const std::array<const char*, 2> parts = {k_gl_context.glsl_prelude, source};
    glShaderSource(s, static_cast<GLsizei>(parts.size()), parts.data(), nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        // The log has to be fetched before the shader is deleted. It is cut to fit the array,
        // terminator included, so a long message loses its tail but stays a valid string.
        std::array<char, 2048> log{};
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteShader(s);
        throw std::runtime_error(std::string("GPU program does not compile: ") + log.data());
    }
    return s;
}

// Returns a program the caller owns and must delete; a stage that does not compile or a link that
// fails ends in an exception, so a returned name is a linked program.
GLuint link(const char* vertex, const char* fragment) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it: OpenGL frees it once the program it is attached
    // to is gone. Doing this here leaves the program as the one object to look after.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        std::array<char, 2048> log{};
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteProgram(p);
        throw std::runtime_error(std::string("GPU program does not link: ") + log.data());
    }
    return p;
}

// Uniform locations belong to this one program and mean nothing in another. The starting value -1
// is also what OpenGL returns for a uniform it does not know, and setting a uniform at -1 is
// silently ignored.
struct MeshProgram {
    GLuint id = 0;
    GLint model = -1;
    GLint view_projection = -1;
    GLint normal_matrix = -1;
    GLint outline = -1;
    GLint color = -1;
    GLint lighting = -1;
    GLint light_direction = -1;
    GLint light_color = -1;
    GLint ambient = -1;
    GLint eye = -1;
    GLint ramp = -1;
    GLint has_ramp = -1;
};

// The vertex array remembers the attribute layout and the index buffer, so drawing needs just vao
// and index_count. The two buffer names are kept so that the destructor can delete them.
struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei index_count = 0;
};

// The order is a contract with font(), which adds 1 for bold and 2 for italic to get the index.
// Moving an entry would give texts the wrong face.
constexpr std::array<std::string_view, 4> k_font_files = {
    "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};
constexpr const char* k_font_folder = "/usr/share/fonts/truetype/dejavu/";
// Each face is rasterised at two sizes; texts take the nearest one at or above their size.
constexpr std::array<float, 2> k_font_sizes = {20.0f, 56.0f};

// Clamping comes before rounding, so a colour brightened past 1 saturates instead of spilling into
// the neighbouring channel of the packed value. For example, 0.5 becomes 127.5 and rounds to 128,
// while 1.2 becomes 255.
ImU32 to_imgui(Color c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Alpha is left alone, so a control drawn lighter while held keeps its transparency. The result
// may exceed 1; to_imgui clamps it.
Color scaled(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }
Color tinted(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool is_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---------------------------------------------------------------------------------------------- state

struct GlRenderer::Impl {
    std::filesystem::path root;
    MeshProgram mesh;
    GLuint line_program = 0;
    GLint line_view_projection = -1;
    GLuint line_vao = 0;
    GLuint line_vbo = 0;
    size_t line_capacity = 0;  // vertices the buffer holds
    std::vector<float> line_vertices;
    // Keyed by the mesh's address, not its contents: the entry is built once, so later changes to
    // a mesh do not reach the GPU, and the address must go on meaning the same mesh for the life
    // of the renderer.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<std::string, GLuint> images;  // by asset path; 0 for a file that did not load
    ImGuiContext* imgui = nullptr;
    // Indexed by face, then by size. Several slots may hold the same fallback font; the fonts
    // belong to the ImGui context's atlas and go away with it.
    std::array<std::array<ImFont*, k_font_sizes.size()>, k_font_files.size()> fonts{};
    // This list and ui_items are members so that their storage can be reused from frame to frame;
    // their contents matter only while a frame is being drawn.
    RenderList list;
    std::vector<UiDrawItem> ui_items;
    // Counts for the current frame alone: draw_world and draw_empty reset it first, and the
    // drawing methods add to it as they go.
    GlFrameStats stats;

    explicit Impl(std::filesystem::path r) : root(std::move(r)) {}

    void create_programs();
    void create_overlay();
    const GpuMesh& gpu_mesh(const Mesh& m);
    GLuint image(const std::string& path);

    void draw_scene(World& world, int width, int height);
    void draw_item(const RenderItem& item);
    void draw_lines(std::span<const DebugLine> lines, const Mat4& view_projection);

    void draw_overlay(World& world, int width, int height);
    ImFont* font(float size, bool bold, bool italic) const;
    void draw_ui_text(ImDrawList& dl, const UiDrawItem& item);
    void draw_gui_item(ImDrawList& dl, const GuiDrawList& list, const GuiDrawItem& item);
    void draw_runs(ImDrawList& dl, const GuiDrawList& list, const GuiDrawItem& item, const Rect& area, int align_x,
                   int align_y);
};

void GlRenderer::Impl::create_programs() {
    mesh.id = link(k_mesh_vertex, k_mesh_fragment);
    // The names must match the uniforms in the shader text exactly. A misspelt one gives -1 and
    // raises no error; the value simply never arrives.
    auto at = [&](const char* name) { return glGetUniformLocation(mesh.id, name); };
    mesh.model = at("u_model");
    mesh.view_projection = at("u_view_projection");
    mesh.normal_matrix = at("u_normal_matrix");
    mesh.outline = at("u_outline");
    mesh.color = at("u_color");
    mesh.lighting = at("u_lighting");
    mesh.light_direction = at("u_light_direction");
    mesh.light_color = at("u_light_color");
    mesh.ambient = at("u_ambient");
    mesh.eye = at("u_eye");
    mesh.ramp = at("u_ramp");
    mesh.has_ramp = at("u_has_ramp");

    line_program = link(k_line_vertex, k_line_fragment);
    line_view_projection = glGetUniformLocation(line_program, "u_view_projection");
    glGenVertexArrays(1, &line_vao);
    glGenBuffers(1, &line_vbo);
    glBindVertexArray(line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, line_vbo);
    // Two vertices for each line the log can hold. The buffer is not grown later, so draw_lines
    // limits itself to this capacity.
    line_capacity = Log::k_debug_line_capacity * 2;
    // Reserves storage without filling it. Each vertex is seven floats, three of position and four
    // of colour, so the stride is 28 bytes and the colour starts at byte 12. The two attribute
    // pointers below and the packing in draw_lines must agree with this.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(line_capacity * 7 * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    line_vertices.reserve(line_capacity * 7);
}

void GlRenderer::Impl::create_overlay() {
    IMGUI_CHECKVERSION();
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from reading or writing its settings and log files in the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Inclusive first and last pairs, ended by a zero. ImGui keeps the pointer until the font
    // atlas is built, which happens after this method returns, hence static.
    static const ImWchar k_ranges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
    bool missing = false;
    for (size_t face = 0; face < k_font_files.size(); ++face) {
        const std::string file = std::string(k_font_folder) + std::string(k_font_files[face]);
        for (size_t s = 0; s < k_font_sizes.size(); ++s) {
            ImFont* f = nullptr;
            if (std::filesystem::exists(file)) {
                ImFontConfig config;
                config.OversampleH = 2;
                config.OversampleV = 1;
                f = io.Fonts->AddFontFromFileTTF(file.c_str(), k_font_sizes[s], &config, k_ranges);
            }
            if (f == nullptr) {
                missing = true;
                // The very first slot falls back to the built-in font, and each later failure
                // reuses slot [0][0], which is filled by then because the loops start there. No
                // slot is left null, so font() can return its result unchecked. With only the bold
                // file absent, bold text is drawn in the regular face.
                f = face == 0 && s == 0 ? io.Fonts->AddFontDefault() : fonts[0][0];
            }
            fonts[face][s] = f;
        }
    }
    if (missing) std::cerr << "sealcast: note: DejaVu Sans not found under " << k_font_folder << ", using a built-in font\n";
    // Needs the ImGui context made current above. The version string has to suit the OpenGL
    // context, because the backend puts it at the head of its own shaders.
    if (!ImGui_ImplOpenGL3_Init(k_gl_context.glsl_version)) throw std::runtime_error("cannot set up the GUI drawing");
}

const GpuMesh& GlRenderer::Impl::gpu_mesh(const Mesh& m) {
    // One lookup both finds and inserts. The returned reference stays good when other meshes are
    // added later, since an unordered_map does not move its elements when it rehashes.
    auto [it, added] = meshes.try_emplace(&m);
    if (!added) return it->second;
    GpuMesh& g = it->second;
    std::vector<float> vertices;
    vertices.reserve(m.positions.size() * 9);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        // Interleaves nine floats per vertex: position, normal, outline normal. The mesh must have
        // at least as many normals and outline normals as positions, because all three are read
        // with the same index.
        for (const Vec3* v : {&m.positions[i], &m.normals[i], &m.outline_normals[i]}) {
            vertices.insert(vertices.end(), {v->x, v->y, v->z});
        }
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    // The index buffer binding is part of the vertex array's state, so it has to be made while
    // g.vao is bound and must not be undone before the vertex array is released below.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) {
        glEnableVertexAttribArray(a);
        // Attribute a starts at a times 12 bytes, so at 0, 12 and 24 in a stride of 36. The
        // numbers 0, 1 and 2 are the layout locations in the mesh vertex shader.
        glVertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(a * 3 * sizeof(float)));
    }
    glBindVertexArray(0);
    g.index_count = static_cast<GLsizei>(m.indices.size());
    return g;
}

GLuint GlRenderer::Impl::image(const std::string& path) {
    // The entry goes in as 0 before loading is tried. A file that cannot be read is therefore
    // remembered as 0, and later calls return that without touching the disk or repeating the
    // message.
    auto [it, added] = images.try_emplace(path, 0);
    if (!added) return it->second;
    int w = 0;
    int h = 0;
    int n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count
    // and is not used. Rows come top first by default and are uploaded in that order, so texture
    // coordinate v = 0 is the top of the picture, as the overlay's corners expect.
    unsigned char* pixels = stbi_load((root / path).string().c_str(), &w, &h, &n, 4);
    if (pixels == nullptr) {
        std::cerr << "sealcast: note: cannot read image " << path << ", drawing it as a plain colour\n";
        return 0;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // No mipmaps are uploaded, and the default minifying filter needs them: without this line the
    // texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering from mixing in the opposite edge, which would show at the
    // ends of a toon ramp and around the borders of a sprite.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    stbi_image_free(pixels);
    it->second = tex;
    return tex;
}

// ---------------------------------------------------------------------------------------------- scene

void GlRenderer::Impl::draw_scene(World& world, int width, int height) {
    // A window of zero height would otherwise divide by zero.
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    build_render_list(world, aspect, list);
    const RenderView& view = list.view;
    const Color clear = view.has_camera ? view.clear_color : Color{0.0f, 0.0f, 0.0f, 1.0f};
    glViewport(0, 0, width, height);
    // Clearing obeys the scissor box and the depth mask, so both are reset first; with depth
    // writes off, the depth buffer would keep its old contents.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera the frame stays cleared to black and no scene is drawn, but draw_world
    // still puts the overlay on top.
    if (!view.has_camera) return;

    const Mat4 view_projection = view.projection * view.view;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glUseProgram(mesh.id);
    glUniformMatrix4fv(mesh.view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
    glUniform3f(mesh.light_direction, view.light_direction.x, view.light_direction.y, view.light_direction.z);
    glUniform3f(mesh.light_color, view.light_color.r, view.light_color.g, view.light_color.b);
    glUniform1f(mesh.ambient, view.ambient);
    glUniform3f(mesh.eye, view.eye.x, view.eye.y, view.eye.z);
    // The sampler reads texture unit 0, the unit draw_item binds the ramp to.
    glUniform1i(mesh.ramp, 0);
    glDisable(GL_BLEND);
    for (size_t i = 0; i < list.opaque_count; ++i) draw_item(list.items[i]);

    // Debug lines come after the opaque meshes, which can then hide them, and before the
    // see-through ones, which blend over them. The call changes the program and turns blending
    // off, so the next pass sets up both again.
    if (const Log* log = world.services().log) draw_lines(log->debug_lines(), view_projection);

    if (list.opaque_count < list.items.size()) {
        glUseProgram(mesh.id);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // See-through meshes are still tested against the depth of what is already drawn, but do
        // not write their own, so one cannot cut away another drawn after it. They are drawn in
        // list order, and the mask must be on again afterwards for opaque drawing.
        glDepthMask(GL_FALSE);
        for (size_t i = list.opaque_count; i < list.items.size(); ++i) draw_item(list.items[i]);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

void GlRenderer::Impl::draw_item(const RenderItem& item) {
    const GpuMesh& g = gpu_mesh(*item.mesh);
    const Material* m = item.material;
    // A missing material gives a light grey mesh with standard lighting; a material without a
    // shader keeps its colour and also gets standard lighting. Neither has an outline.
    const Shader* shader = m != nullptr ? m->shader.get() : nullptr;
    const Color color = m != nullptr ? m->color : Color{0.7f, 0.7f, 0.7f, 1.0f};
    const ShaderLighting lighting = shader != nullptr ? shader->lighting : ShaderLighting::standard;
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
    // With a scale of 2 along x, a normal's x part is halved, where the model matrix would double
    // it. The shader normalises the result.
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    // A mirrored placement turns the winding over.
    glFrontFace(glm::determinant(glm::mat3(item.model)) < 0.0f ? GL_CCW : GL_CW);
    glUniformMatrix4fv(mesh.model, 1, GL_FALSE, glm::value_ptr(item.model));
    glUniformMatrix3fv(mesh.normal_matrix, 1, GL_FALSE, glm::value_ptr(normal_matrix));
    // Uniforms keep their values between draws, and the previous item may have ended with its
    // outline pass, so width, colour and lighting are all set again for each item.
    glUniform1f(mesh.outline, 0.0f);
    glUniform4f(mesh.color, color.r, color.g, color.b, color.a);
    glUniform1i(mesh.lighting, lighting == ShaderLighting::standard ? 0 : lighting == ShaderLighting::toon ? 1 : 2);
    GLuint ramp = 0;
    if (lighting == ShaderLighting::toon) {
        // m cannot be null here, since toon lighting can only come from the shader of a material.
        if (const AssetRef<Texture> t = m->get_texture("_Ramp")) ramp = image(t->path);
    }
    // Without a usable ramp, whether unset or unreadable, the shader falls back to its three fixed
    // bands.
    glUniform1i(mesh.has_ramp, ramp != 0 ? 1 : 0);
    if (ramp != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ramp);
    }
    glCullFace(GL_BACK);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.index_count, GL_UNSIGNED_INT, nullptr);
    ++stats.meshes;
    stats.triangles += g.index_count / 3;

    // The outline: the back faces of the mesh pushed out along its outline normals, in black.
    const float width = shader != nullptr && shader->outline ? m->get_float("_Outline") : 0.0f;
    // The width is in world units: the vertex shader adds it after the model matrix along a
    // normalised direction, so scaling an object does not thicken its outline. Zero or less skips
    // the pass.
    if (width > 0.0f) {
        // With front faces culled, only the far side of the swollen shell is drawn. The depth test
        // hides it behind an opaque mesh except where it sticks out around the silhouette.
        glCullFace(GL_FRONT);
        glUniform1f(mesh.outline, width);
        glUniform4f(mesh.color, 0.0f, 0.0f, 0.0f, color.a);
        glUniform1i(mesh.lighting, 2);
        glDrawElements(GL_TRIANGLES, g.index_count, GL_UNSIGNED_INT, nullptr);
        glCullFace(GL_BACK);
        ++stats.outlines;
        stats.triangles += g.index_count / 3;
    }
}

void GlRenderer::Impl::draw_lines(std::span<const DebugLine> lines, const Mat4& view_projection) {
    if (lines.empty()) return;
    line_vertices.clear();
    // Each line takes two vertices, so half the capacity is the number of lines that fit; lines
    // past that are left out. This is what keeps the upload below inside the buffer's fixed
    // storage.
    const size_t count = std::min(lines.size(), line_capacity / 2);
    for (size_t i = 0; i < count; ++i) {
        const DebugLine& l = lines[i];
        for (const Vec3& p : {l.from, l.to}) line_vertices.insert(line_vertices.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
    }
    glUseProgram(line_program);
    glUniformMatrix4fv(line_view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
    glBindVertexArray(line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, line_vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(line_vertices.size() * sizeof(float)), line_vertices.data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count * 2));
    glDisable(GL_BLEND);
    // Counts the lines really drawn, after the limit above.
    stats.debug_lines += static_cast<int>(count);
}

// -------------------------------------------------------------------------------------------- overlay

ImFont* GlRenderer::Impl::font(float size, bool bold, bool italic) const {
    // Regular is 0, bold 1, italic 2 and bold italic 3, in the order of k_font_files.
    const size_t face = (bold ? 1u : 0u) + (italic ? 2u : 0u);
    for (size_t s = 0; s < k_font_sizes.size(); ++s) {
        // A size may exceed the rasterised one by about a tenth before the next is chosen, as
        // slight enlargement is preferred to strong shrinking. Size 21 uses the 20 font, 30 uses
        // the 56 one, and 80 falls through to the largest and is enlarged.
        if (size <= k_font_sizes[s] * 1.1f) return fonts[face][s];
    }
    return fonts[face].back();
}

void GlRenderer::Impl::draw_overlay(World& world, int width, int height) {
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // A fixed step is enough, as ImGui is used here for its draw lists and not for widgets that
    // follow time; it only needs a positive value.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The background list takes shapes in screen pixels without an ImGui window. Later items cover
    // earlier ones, so the GUI ends up above the retained UI.
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();

    if (const Ui* ui = world.services().ui) {
        ui->build_draw_list(ui_items);
        for (const UiDrawItem& item : ui_items) {
            const ImVec2 p0(item.rect.x, item.rect.y);
            const ImVec2 p1(item.rect.x + item.rect.width, item.rect.y + item.rect.height);
            if (item.kind == UiDrawItem::Kind::image && item.rotation != 0.0f) {
                // Turned about the centre: counter-clockwise on screen, y pointing down.
                const float a = item.rotation * k_deg_to_rad;
                const float c = std::cos(a);
                const float sn = std::sin(a);
                const ImVec2 centre((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
                // At 90 degrees the cosine is 0 and the sine 1, so the middle of the right edge,
                // (hw, 0), moves to hw above the centre: a counter-clockwise quarter turn with y
                // pointing down.
                auto corner = [&](float dx, float dy) {
                    return ImVec2(centre.x + dx * c + dy * sn, centre.y - dx * sn + dy * c);
                };
                const float hw = item.rect.width * 0.5f;
                const float hh = item.rect.height * 0.5f;
                const ImVec2 q[4] = {corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh)};
                // No sprite, or one that cannot be read, gives 0, and the item is drawn as a flat
                // shape in its own colour.
                const GLuint tex = item.sprite != nullptr ? image(item.sprite->path) : 0;
                if (tex != 0) {
                    dl.AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), q[0], q[1], q[2], q[3],
                                    ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), to_imgui(item.color));
                } else {
                    dl.AddQuadFilled(q[0], q[1], q[2], q[3], to_imgui(item.color));
                }
            } else if (item.kind == UiDrawItem::Kind::image) {
                const GLuint tex = item.sprite != nullptr ? image(item.sprite->path) : 0;
                if (tex != 0) {
                    dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), p0, p1, ImVec2(0, 0), ImVec2(1, 1),
                                to_imgui(item.color));
                } else {
                    dl.AddRectFilled(p0, p1, to_imgui(item.color));
                }
            } else {
                draw_ui_text(dl, item);
            }
            ++stats.ui_items;
        }
    }
    if (const Gui* gui = world.services().gui) {
        const GuiDrawList& gl = gui->draw_list();
        for (const GuiDrawItem& item : gl.items()) {
            draw_gui_item(dl, gl, item);
            ++stats.gui_items;
        }
    }
    // Render closes the draw lists, and the draw data exists only after it and until the next
    // NewFrame.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// A retained-UI text, wrapped at its rectangle's width and aligned in it line by line.
void GlRenderer::Impl::draw_ui_text(ImDrawList& dl, const UiDrawItem& item) {
    if (item.text.empty() || item.font_size <= 0.0f) return;
    const float size = item.font_size;
    ImFont* f = font(size, false, false);
    // Wrapping is worked out in the font's rasterised size, so it needs this ratio: size 28 in the
    // 56 font gives 0.5.
    const float scale = size / f->FontSize;
    const float wrap = std::max(item.rect.width, 1.0f);
    const char* begin = item.text.data();
    const char* end = begin + item.text.size();
    // The alignment value counts along the rows, three to each. For example, 5 gives column 2 and
    // row 1, the middle right.
    const int column = static_cast<int>(item.alignment) % 3;  // left, centre, right
    const int row = static_cast<int>(item.alignment) / 3;     // upper, middle, lower
    // Lines are found twice: once to count them, once to draw them.
    auto next_line = [&](const char* s, const char*& line_end) {
        const char* newline = std::find(s, end, '\n');
        line_end = f->CalcWordWrapPositionA(scale, s, newline, wrap);
        if (line_end == s && s < newline) line_end = s + 1;  // a word wider than the line still moves on
        const char* next = line_end;
        while (next < end && is_space(*next)) ++next;
        // Blanks at the break are swallowed first, then at most one line break, so an empty line
        // survives: "a\n\nb" gives three lines. A break at the very end adds none.
        if (next < end && *next == '\n') ++next;
        return next;
    };
    int lines = 0;
    for (const char* s = begin; s < end;) {
        const char* line_end = nullptr;
        s = next_line(s, line_end);
        ++lines;
    }
    const float line_height = size * 1.15f;
    // The block's height is needed before the first line can be placed. Three lines at size 20
    // make 3 x 23 = 69, so in a rectangle 100 high the middle row starts 15.5 below the top.
    const float block = static_cast<float>(lines) * line_height;
    float y = item.rect.y;
    if (row == 1) y += (item.rect.height - block) * 0.5f;
    if (row == 2) y += item.rect.height - block;
    const ImU32 colour = to_imgui(item.color);
    for (const char* s = begin; s < end;) {
        const char* line_end = nullptr;
        const char* next = next_line(s, line_end);
        const char* visible_end = line_end;
        while (visible_end > s && is_space(visible_end[-1])) --visible_end;
        // Measured without trailing blanks, which would otherwise push centred and right-aligned
        // lines to the left.
        const float w = f->CalcTextSizeA(size, FLT_MAX, 0.0f, s, visible_end).x;
        float x = item.rect.x;
        if (column == 1) x += (item.rect.width - w) * 0.5f;
        if (column == 2) x += item.rect.width - w;
        // Whole-pixel positions keep the glyphs sharp. The spare line height is split evenly above
        // and below the text.
        dl.AddText(f, size, ImVec2(std::round(x), std::round(y + (line_height - size) * 0.5f)), colour, s, visible_end);
        y += line_height;
        s = next;
    }
}

// The text runs of a GUI control in one or more lines (split at line breaks), placed in `area`:
// align_x 0 left, 1 centre; align_y 0 top, 1 middle.
void GlRenderer::Impl::draw_runs(ImDrawList& dl, const GuiDrawList& gl, const GuiDrawItem& item, const Rect& area,
                                 int align_x, int align_y) {
    const std::span<const GuiTextRun> runs = gl.runs(item);
    if (runs.empty()) return;
    // A run with no size of its own, 0 or less, takes the GUI's default.
    auto size_of = [](const GuiTextRun& r) { return static_cast<float>(r.font_size > 0 ? r.font_size : Gui::k_default_font_size); };
    // First pass: the width and height of each line, to place the block.
    float block_width = 0.0f;
    float block_height = 0.0f;
    float line_width = 0.0f;
    float line_height = 0.0f;
    for (const GuiTextRun& r : runs) {
        const float size = size_of(r);
        ImFont* f = font(size, r.bold, r.italic);
        std::string_view t = gl.text(r);
        while (true) {
            const size_t nl = t.find('\n');
            const std::string_view piece = t.substr(0, nl);
            // The width carries over from run to run, because a line can span several runs and a
            // run can hold several lines: the runs "ab" and "c\nd" make the lines "abc" and "d".
            // Only a line break resets it.
            line_width += f->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
            line_height = std::max(line_height, size * 1.15f);
            if (nl == std::string_view::npos) break;
            block_width = std::max(block_width, line_width);
            block_height += line_height;
            line_width = 0.0f;
            line_height = 0.0f;
            t.remove_prefix(nl + 1);
        }
    }
    // The last line has no break after it, so it is added here.
    block_width = std::max(block_width, line_width);
    block_height += line_height;
    // The block is centred as a whole; its lines share one left edge and are not centred one by
    // one.
    const float left = align_x == 1 ? area.x + (area.width - block_width) * 0.5f : area.x;
    float y = align_y == 1 ? area.y + (area.height - block_height) * 0.5f : area.y;
    float x = left;
    float row_height = 0.0f;
    for (const GuiTextRun& r : runs) row_height = std::max(row_height, size_of(r) * 1.15f);
    // Second pass: draw, each run on the shared baseline of its line.
    for (const GuiTextRun& r : runs) {
        const float size = size_of(r);
        ImFont* f = font(size, r.bold, r.italic);
        std::string_view t = gl.text(r);
        while (true) {
            const size_t nl = t.find('\n');
            const std::string_view piece = t.substr(0, nl);
            // A smaller run is lowered by 0.8 of the difference in line height so that it sits on
            // the larger text's baseline. Size 10 beside size 20 has heights 11.5 and 23, so it
            // drops 9.2 pixels.
            const float baseline_drop = (row_height - size * 1.15f) * 0.8f;
            dl.AddText(f, size, ImVec2(std::round(x), std::round(y + baseline_drop)), to_imgui(r.color), piece.data(),
                       piece.data() + piece.size());
            // x advances by the unrounded width; rounding only where text is drawn keeps errors
            // from adding up along the line.
            x += f->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
            if (nl == std::string_view::npos) break;
            y += row_height;
            x = left;
            t.remove_prefix(nl + 1);
        }
    }
}

void GlRenderer::Impl::draw_gui_item(ImDrawList& dl, const GuiDrawList& gl, const GuiDrawItem& item) {
    const Rect& r = item.rect;
    const ImVec2 p0(r.x, r.y);
    const ImVec2 p1(r.x + r.width, r.y + r.height);
    // Controls are dark grey boxes tinted by the background colour; a held one is lighter.
    const Color box = tinted(Color{0.32f, 0.32f, 0.32f, 1.0f}, item.background);
    const Color edge = tinted(Color{0.55f, 0.55f, 0.55f, 1.0f}, item.background);
    switch (item.control) {
        case GuiControl::button:
        case GuiControl::repeat_button:
            dl.AddRectFilled(p0, p1, to_imgui(item.active ? scaled(box, 1.45f) : box), 3.0f);
            dl.AddRect(p0, p1, to_imgui(edge), 3.0f);
            // A caption wider than its button is cut at the button's edges.
            dl.PushClipRect(p0, p1, true);
            draw_runs(dl, gl, item, Rect{r.x + 2.0f, r.y, r.width - 4.0f, r.height}, 1, 1);
            dl.PopClipRect();
            break;
        case GuiControl::toggle: {
            // The box shrinks with a low control and is centred in a tall one: at height 30 it is
            // 16 wide and starts 7 below the top.
            const float side = std::min(16.0f, r.height);
            const ImVec2 b0(r.x, r.y + (r.height - side) * 0.5f);
            const ImVec2 b1(b0.x + side, b0.y + side);
            dl.AddRectFilled(b0, b1, to_imgui(box), 2.0f);
            dl.AddRect(b0, b1, to_imgui(edge), 2.0f);
            if (item.active) {
                const ImU32 tick = to_imgui(tinted(Color{0.95f, 0.95f, 0.95f, 1.0f}, item.content));
                dl.AddLine(ImVec2(b0.x + side * 0.2f, b0.y + side * 0.55f), ImVec2(b0.x + side * 0.42f, b0.y + side * 0.78f), tick, 2.0f);
                dl.AddLine(ImVec2(b0.x + side * 0.42f, b0.y + side * 0.78f), ImVec2(b0.x + side * 0.82f, b0.y + side * 0.22f), tick, 2.0f);
            }
            // The caption starts 4 pixels after the box, and its area is narrowed by the same
            // amount, 20 in all for a full-size box.
            draw_runs(dl, gl, item, Rect{r.x + side + 4.0f, r.y, r.width - side - 4.0f, r.height}, 0, 1);
            break;
        }
        case GuiControl::label: draw_runs(dl, gl, item, r, 0, 0); break;
        case GuiControl::horizontal_slider: {
            const float mid = r.y + r.height * 0.5f;
            dl.AddRectFilled(ImVec2(r.x, mid - 2.0f), ImVec2(r.x + r.width, mid + 2.0f), to_imgui(box), 2.0f);
            const float span = item.max - item.min;
            // An empty range puts the thumb at the start instead of dividing by zero. A reversed
            // range works too: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75.
            const float t = span != 0.0f ? std::clamp((item.value - item.min) / span, 0.0f, 1.0f) : 0.0f;
            const float thumb = 10.0f;
            // The thumb travels the width less its own size, so it stays on the track: at width
            // 110 and t 0.5 it covers 50 to 60. A track narrower than the thumb holds it at the
            // left.
            const float x = r.x + t * std::max(r.width - thumb, 0.0f);
            const float h = std::min(r.height, 18.0f);
            const Color face = tinted(Color{0.8f, 0.8f, 0.8f, 1.0f}, item.content);
            dl.AddRectFilled(ImVec2(x, mid - h * 0.5f), ImVec2(x + thumb, mid + h * 0.5f),
                             to_imgui(item.active ? scaled(face, 1.15f) : face), 2.0f);
            break;
        }
    }
}

// ------------------------------------------------------------------------------------------ renderer

GlRenderer::GlRenderer(std::filesystem::path assets_root) : impl_(std::make_unique<Impl>(std::move(assets_root))) {
    // Both steps make OpenGL calls, so a context must already be current on this thread. Either
    // can throw, in which case no renderer is constructed.
    impl_->create_programs();
    impl_->create_overlay();
}

GlRenderer::~GlRenderer() {
    Impl& r = *impl_;
    // The backend's shutdown works on the current ImGui context, so that is selected first and
    // destroyed only afterwards. The OpenGL context must still be alive and current for this and
    // for the deletions below.
    ImGui::SetCurrentContext(r.imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(r.imgui);
    for (auto& [mesh, g] : r.meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [path, tex] : r.images) {
        if (tex != 0) glDeleteTextures(1, &tex);
    }
    glDeleteVertexArrays(1, &r.line_vao);
    glDeleteBuffers(1, &r.line_vbo);
    glDeleteProgram(r.line_program);
    glDeleteProgram(r.mesh.id);
}

// The scene has to come first, as it clears the whole frame; the overlay is then drawn over it.
void GlRenderer::draw_world(World& world, int width, int height) {
    impl_->stats = GlFrameStats{};
    impl_->draw_scene(world, width, height);
    impl_->draw_overlay(world, width, height);
}

void GlRenderer::draw_empty(int width, int height) {
    impl_->stats = GlFrameStats{};
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Refers to the live counters, which the next draw overwrites; copy them to keep a frame's
// numbers.
const GlFrameStats& GlRenderer::stats() const { return impl_->stats; }

// ------------------------------------------------------------------------------------------ read-back

void GlRenderer::read_pixels(int width, int height, RgbaImage& image) const {
    // The caller's image is resized to fit, and its storage can be reused between calls. Width and
    // height should be those the frame was drawn with.
    image.width = width;
    image.height = height;
    std::vector<uint8_t>& out = image.pixels;
    const size_t row = static_cast<size_t>(width) * 4;
    out.resize(row * static_cast<size_t>(height));
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the back buffer, so this belongs after drawing and before the buffers are swapped,
    // when its contents are no longer guaranteed.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // OpenGL's rows start at the bottom.
    for (int y = 0; y < height / 2; ++y) {
        // Rows are swapped in pairs from the outside in, without a second buffer. With height 5,
        // rows 0 and 4 and rows 1 and 3 change places, and row 2 stays.
        std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)),
                         out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y + 1)),
                         out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)));
    }
    // The picture is opaque whatever alpha the drawing left behind.
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
}

}  // namespace platform

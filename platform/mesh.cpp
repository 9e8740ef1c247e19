// Built-in primitive meshes and the OBJ reader.
//
// Sections: building helpers, the primitives, OBJ files, registration.

#include "platform/mesh.h"
#include "platform/compat.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace platform {

namespace {

// Builds triangle meshes from two sources: shapes generated in code and OBJ files. The generated
// shapes go through a builder that stores vertices and winds the triangles; the reader fills a
// mesh itself, mirrored into the engine's left-handed axes. Both end in finish_mesh, which fills
// in missing normals, outline normals and bounds, so it must run after the last vertex and index
// are in. A scene's mesh field tries the built-in names first and goes to the asset loader only
// for a name that contains a slash.
constexpr float k_pi = 3.14159265358979f;

// ---------------------------------------------------------------------------------- building helpers

// Appends faces, turning each triangle so that it winds clockwise seen from the side its normal faces.
class MeshBuilder {
public:
    explicit MeshBuilder(std::string name) { mesh_.name = std::move(name); }

    // Adds a position and its normal together, so the two lists stay the same length and
    // finish_mesh keeps these normals. The normal may have any length; the returned index is what
    // the triangle methods take.
    uint32_t vertex(Vec3 p, Vec3 n) {
        mesh_.positions.push_back(p);
        mesh_.normals.push_back(normalize(n));
        return static_cast<uint32_t>(mesh_.positions.size() - 1);
    }
    // A triangle whose outside is the side of `outward`.
    void triangle(uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
        const Vec3& pa = mesh_.positions[a];
        const Vec3 face = glm::cross(mesh_.positions[b] - pa, mesh_.positions[c] - pa);
        // In left-handed axes the cross product points at a viewer who sees a, b, c clockwise.
        // With a at the origin, b = (0,0,1) and c = (1,0,0) it is (0,1,0), so the order stays for
        // an upward face and b and c change places for a downward one. Callers can therefore list
        // corners in either direction.
        if (glm::dot(face, outward) < 0.0f) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }
    // A triangle whose outside is the side its vertex normals face.
    void smooth_triangle(uint32_t a, uint32_t b, uint32_t c) {
        // The unnormalised sum is enough, since triangle() looks only at the sign of the dot
        // product.
        triangle(a, b, c, mesh_.normals[a] + mesh_.normals[b] + mesh_.normals[c]);
    }
    // A flat convex polygon (points in order round its edge) facing `outward`.
    void flat(std::initializer_list<Vec3> points, Vec3 outward) {
        // The polygon gets vertices of its own, not shared with neighbouring faces, so shading
        // stays hard at the edges.
        std::vector<uint32_t> ids;
        for (const Vec3& p : points) ids.push_back(vertex(p, outward));
        // A fan from the first point: four points give (0,1,2) and (0,2,3). A polygon with a dent
        // would get triangles outside its edge, so such shapes must be split by the caller.
        for (size_t i = 1; i + 1 < ids.size(); ++i) triangle(ids[0], ids[i], ids[i + 1], outward);
    }
    // Moves the mesh out, so a builder is good for one finish() and must not be used afterwards.
    std::shared_ptr<const Mesh> finish() {
        finish_mesh(mesh_);
        return std::make_shared<const Mesh>(std::move(mesh_));
    }

private:
    Mesh mesh_;
};

// ------------------------------------------------------------------------------------------ primitives

std::shared_ptr<const Mesh> make_box() {
    MeshBuilder b("box");
    const float h = 0.5f;
    // Four vertices per side make 24 for the box. The three that meet at a corner keep their own
    // shading normals, while finish_mesh gives them one shared diagonal outline normal.
    b.flat({{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}, k_vec3_right);
    b.flat({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, k_vec3_left);
    b.flat({{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}, k_vec3_up);
    b.flat({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, k_vec3_down);
    b.flat({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, k_vec3_forward);
    b.flat({{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, k_vec3_back);
    return b.finish();
}

// A surface of revolution about Y: rings of (radius, y, normal's radial part, normal's y).
struct Ring {
    float radius;
    float y;
    float normal_radial;
    float normal_y;
};

// Joins consecutive rings with bands of triangles. Two rings at the same height and radius but
// with different normals would make a hard edge.
void revolve(MeshBuilder& b, const std::vector<Ring>& rings, int segments) {
    std::vector<uint32_t> prev;
    for (size_t r = 0; r < rings.size(); ++r) {
        std::vector<uint32_t> row;
        // One vertex more than there are segments: with 24 segments a ring has 25, the last at the
        // angle of the first, so s + 1 below needs no wrap-around.
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * k_pi * static_cast<float>(s) / static_cast<float>(segments);
            const float cx = std::sin(a);
            const float cz = std::cos(a);
            const Ring& g = rings[r];
            row.push_back(b.vertex({g.radius * cx, g.y, g.radius * cz}, {g.normal_radial * cx, g.normal_y, g.normal_radial * cz}));
        }
        if (!prev.empty()) {
            for (int s = 0; s < segments; ++s) {
                // A band's quad is split in two, and the triangle whose edge lies on a ring of no
                // radius is left out, because its two points coincide at the pole. The test is for
                // greater than zero because the sine of a rounded pi can come out slightly
                // negative.
                if (rings[r - 1].radius > 0.0f) b.smooth_triangle(prev[s], prev[s + 1], row[s]);
                if (rings[r].radius > 0.0f) b.smooth_triangle(prev[s + 1], row[s + 1], row[s]);
            }
        }
        // Only the last ring's indices are kept, as a band needs just its two neighbours.
        prev = std::move(row);
    }
}

// Rings of a half sphere of radius `radius` centred at `centre_y`, from the pole toward the equator.
void hemisphere_rings(std::vector<Ring>& rings, float radius, float centre_y, bool top, int steps) {
    for (int i = 0; i <= steps; ++i) {
        // The top half runs from pole to equator and the bottom half from equator to pole, so the
        // two lists can be joined into one that descends throughout.
        const float t = static_cast<float>(top ? i : steps - i) / static_cast<float>(steps) * (k_pi / 2.0f);
        const float ny = std::cos(t) * (top ? 1.0f : -1.0f);
        const float nr = std::sin(t);
        rings.push_back({radius * nr, centre_y + radius * ny, nr, ny});
    }
}

std::shared_ptr<const Mesh> make_sphere() {
    MeshBuilder b("sphere");
    std::vector<Ring> rings;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        // The angle goes from 0 at the top pole to pi at the bottom one. The sine and cosine serve
        // as the normal, and half of them as the position, for a diameter of 1.
        const float t = static_cast<float>(i) / static_cast<float>(steps) * k_pi;
        rings.push_back({0.5f * std::sin(t), 0.5f * std::cos(t), std::sin(t), std::cos(t)});
    }
    revolve(b, rings, 24);
    return b.finish();
}

std::shared_ptr<const Mesh> make_capsule() {
    MeshBuilder b("capsule");
    std::vector<Ring> rings;
    hemisphere_rings(rings, 0.5f, 0.5f, true, 8);
    std::vector<Ring> bottom;
    hemisphere_rings(bottom, 0.5f, -0.5f, false, 8);
    // The two equator rings, at y = 0.5 and y = -0.5, become neighbours here, and the band
    // revolve() lays between them is the straight wall. With the half spheres the capsule is 2
    // high and 1 wide.
    rings.insert(rings.end(), bottom.begin(), bottom.end());
    revolve(b, rings, 24);
    return b.finish();
}

std::shared_ptr<const Mesh> make_cylinder() {
    MeshBuilder b("cylinder");
    // Both side rings have horizontal normals. The caps need separate vertices with vertical
    // normals, or the rim would be shaded as if rounded.
    revolve(b, {{0.5f, 1.0f, 1.0f, 0.0f}, {0.5f, -1.0f, 1.0f, 0.0f}}, 24);
    // Caps: a fan round the centre of each end.
    const int segments = 24;
    for (float y : {1.0f, -1.0f}) {
        const Vec3 n{0.0f, y, 0.0f};
        const uint32_t centre = b.vertex({0.0f, y, 0.0f}, n);
        std::vector<uint32_t> edge;
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * k_pi * static_cast<float>(s) / static_cast<float>(segments);
            edge.push_back(b.vertex({0.5f * std::sin(a), y, 0.5f * std::cos(a)}, n));
        }
        // The edge runs the same way round at both ends, which would wind one cap inside out;
        // triangle() corrects it from n.
        for (int s = 0; s < segments; ++s) b.triangle(centre, edge[s], edge[s + 1], n);
    }
    return b.finish();
}

std::shared_ptr<const Mesh> make_plane() {
    MeshBuilder b("plane");
    // A single face with no underside: the plane is one unit square and its front is seen from
    // above.
    b.flat({{-0.5f, 0.0f, -0.5f}, {-0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, -0.5f}}, k_vec3_up);
    return b.finish();
}

std::shared_ptr<const Mesh> make_ramp() {
    MeshBuilder b("ramp");
    const float h = 0.5f;
    // The slope climbs from the low edge at z = -0.5 to the high edge at z = 0.5, so its outside
    // faces up and back. The normal's length does not matter, as vertex() normalises it.
    b.flat({{-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h}}, Vec3(0.0f, 1.0f, -1.0f));  // slope
    b.flat({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, k_vec3_down);
    b.flat({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, k_vec3_forward);
    b.flat({{h, -h, -h}, {h, h, h}, {h, -h, h}}, k_vec3_right);
    b.flat({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}}, k_vec3_left);
    return b.finish();
}

std::shared_ptr<const Mesh> make_groove() {
    MeshBuilder b("groove");
    const float h = 0.5f;
    // The two inner slopes meet along z = 0 at y = 0.
    b.flat({{-h, h, -h}, {-h, 0.0f, 0.0f}, {h, 0.0f, 0.0f}, {h, h, -h}}, Vec3(0.0f, 0.5f, 0.5f));
    b.flat({{-h, 0.0f, 0.0f}, {-h, h, h}, {h, h, h}, {h, 0.0f, 0.0f}}, Vec3(0.0f, 0.5f, -0.5f));
    b.flat({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, k_vec3_down);
    b.flat({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, k_vec3_forward);
    b.flat({{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, k_vec3_back);
    for (float x : {h, -h}) {
        const Vec3 n{x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
        // The end face is not convex: a lower rectangle and two triangles up to the rims.
        b.flat({{x, -h, -h}, {x, 0.0f, -h}, {x, 0.0f, h}, {x, -h, h}}, n);
        // This triangle fills the end under the rim at z = -0.5, and the next one does the same at
        // z = 0.5. Together with the rectangle they leave the V between the slopes open.
        b.flat({{x, 0.0f, -h}, {x, h, -h}, {x, 0.0f, 0.0f}}, n);
        b.flat({{x, 0.0f, 0.0f}, {x, h, h}, {x, 0.0f, h}}, n);
    }
    return b.finish();
}

// The order must match the mesh array in primitive_mesh(), which pairs name and mesh by position;
// a new shape needs an entry in both.
constexpr std::array<std::string_view, 7> k_primitive_names = {"box",   "sphere", "capsule", "cylinder",
                                                               "plane", "ramp",   "groove"};

// ------------------------------------------------------------------------------------------- OBJ files

// One index of a face corner ("3", "3/1", "3//2", "3/1/2"); 0-based, or -1 when absent.
bool parse_index(std::string_view text, size_t count, int& out) {
    // An absent index is accepted here, so a caller that requires one must also check for -1.
    if (text.empty()) {
        out = -1;
        return true;
    }
    long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: trailing characters, a value too large for long and the
    // index 0 are refused.
    if (ec != std::errc() || ptr != text.data() + text.size() || v == 0) return false;
    const long n = static_cast<long>(count);
    // Positive indices count from 1 and negative ones back from the latest element read. With 8
    // elements so far, 3 gives 2 and -1 gives 7, while 9 and -9 fall outside and fail.
    const long i = v > 0 ? v - 1 : n + v;
    if (i < 0 || i >= n) return false;
    out = static_cast<int>(i);
    return true;
}

}  // namespace

void finish_mesh(Mesh& mesh) {
    const size_t n = mesh.positions.size();
    // Normals are computed only when their count differs from the positions', so a caller that
    // wants them computed leaves the list empty. Indices must already be in range, as they are
    // used unchecked.
    if (mesh.normals.size() != n) {
        mesh.normals.assign(n, Vec3(0.0f));
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Vec3& a = mesh.positions[mesh.indices[t]];
            // The cross product is left at its full length, twice the triangle's area, so large
            // faces weigh more in a shared vertex's normal than small ones.
            const Vec3 face = glm::cross(mesh.positions[mesh.indices[t + 1]] - a, mesh.positions[mesh.indices[t + 2]] - a);
            for (int k = 0; k < 3; ++k) mesh.normals[mesh.indices[t + k]] += face;
        }
        for (Vec3& v : mesh.normals) v = normalize(v);
    }
    // Vertices at one point share the mean of their normals, so an outline pushed out along them stays closed.
    std::map<std::tuple<float, float, float>, Vec3> sums;
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = mesh.positions[i];
        // Points are matched by exact coordinates; vertices that differ by a rounding error count
        // as separate points.
        sums[{p.x, p.y, p.z}] += mesh.normals[i];
    }
    mesh.outline_normals.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = mesh.positions[i];
        const Vec3 s = normalize(sums[{p.x, p.y, p.z}]);
        // Opposite normals at one point, such as up and down on a thin sheet, sum to zero and give
        // no direction, so the vertex falls back on its own normal.
        mesh.outline_normals[i] = s == Vec3(0.0f) ? mesh.normals[i] : s;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the bounds: a mesh
    // spanning x from 2 to 3 must not get 0 to 3. An empty mesh gets zero bounds.
    mesh.bounds_min = n == 0 ? Vec3(0.0f) : mesh.positions[0];
    mesh.bounds_max = mesh.bounds_min;
    for (const Vec3& p : mesh.positions) {
        mesh.bounds_min = glm::min(mesh.bounds_min, p);
        mesh.bounds_max = glm::max(mesh.bounds_max, p);
    }
}

std::shared_ptr<const Mesh> primitive_mesh(std::string_view name) {
    // The whole set is built on the first call and then shared, so repeated lookups of a name
    // return the same mesh object.
    static const std::array<std::shared_ptr<const Mesh>, 7> meshes = {
        make_box(), make_sphere(), make_capsule(), make_cylinder(), make_plane(), make_ramp(), make_groove()};
    for (size_t i = 0; i < k_primitive_names.size(); ++i) {
        if (k_primitive_names[i] == name) return meshes[i];
    }
    return nullptr;
}

std::span<const std::string_view> primitive_names() { return k_primitive_names; }

std::shared_ptr<const Mesh> read_obj(const std::filesystem::path& file, const std::string& asset_path,
                                     LoadErrors& errors) {
    std::ifstream in(file);
    if (!in) {
        errors.add(asset_path + ": file not found");
        return nullptr;
    }
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = asset_path;
    // Each distinct (position, normal) corner becomes one vertex.
    std::map<std::pair<int, int>, uint32_t> corners;
    bool any_normal = false;
    bool all_normals = true;
    // The error list may already hold messages from other loads, so failure is judged by whether
    // it has grown during this read.
    const size_t errors_before = errors.messages().size();
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        const std::string where = asset_path + ":" + std::to_string(line_number) + ": ";
        std::istringstream words(line);
        std::string verb;
        // Blank lines and comments are skipped here, and statements other than v, vn and f fall
        // through the branches below without an error.
        if (!(words >> verb) || verb[0] == '#') continue;
        if (verb == "v" || verb == "vn") {
            Vec3 p;
            // Further values on the line, such as a fourth coordinate, are ignored.
            if (!(words >> p.x >> p.y >> p.z)) {
                errors.add(where + "expected three numbers after \"" + verb + "\"");
                continue;
            }
            p.z = -p.z;  // right-handed file, left-handed engine
            (verb == "v" ? positions : normals).push_back(p);
        } else if (verb == "f") {
            std::vector<uint32_t> face;
            std::string corner;
            bool ok = true;
            while (words >> corner) {
                const size_t s1 = corner.find('/');
                // In "3/1/2" the slashes split off position 3 and normal 2; the middle part is not
                // read. Without a second slash the corner has no normal.
                const size_t s2 = s1 == std::string::npos ? std::string::npos : corner.find('/', s1 + 1);
                int pi = -1;
                int ni = -1;
                const std::string_view c(corner);
                // Counts are those at this line of the file, so a face can refer only to vertices
                // and normals listed before it.
                if (!parse_index(c.substr(0, s1), positions.size(), pi) || pi < 0 ||
                    (s2 != std::string::npos && !parse_index(c.substr(s2 + 1), normals.size(), ni))) {
                    errors.add(where + "bad vertex \"" + corner + "\" (indices start at 1 and must exist above)");
                    ok = false;
                    break;
                }
                if (ni >= 0) {
                    any_normal = true;
                } else {
                    all_normals = false;
                }
                // The index offered is the one the vertex will have if it is new; a known pair
                // keeps its earlier index. A cube with 8 positions and 6 flat normals thus gets 24
                // vertices, and one without normals gets 8.
                auto [it, added] = corners.try_emplace({pi, ni}, static_cast<uint32_t>(mesh->positions.size()));
                if (added) {
                    mesh->positions.push_back(positions[pi]);
                    // The zero stands in for a missing normal to keep both lists in step. It does
                    // not reach the finished mesh, because one corner without a normal discards
                    // the whole list after the loop.
                    mesh->normals.push_back(ni >= 0 ? normalize(normals[ni]) : Vec3(0.0f));
                }
                face.push_back(it->second);
            }
            // Reading goes on after a bad line so that one load reports as many errors as it can;
            // the partly filled mesh is dropped at the end.
            if (!ok) continue;
            if (face.size() < 3) {
                errors.add(where + "a face needs at least three vertices");
                continue;
            }
            // Mirrored through z, the corners' order is reversed to keep the outside in front.
            for (size_t i = 1; i + 1 < face.size(); ++i) mesh->indices.insert(mesh->indices.end(), {face[0], face[i + 1], face[i]});
        }
    }
    if (errors.messages().size() != errors_before) return nullptr;
    if (mesh->indices.empty()) {
        errors.add(asset_path + ": the mesh has no faces");
        return nullptr;
    }
    // Normals only where the file gives them for every corner; otherwise computed.
    if (!any_normal || !all_normals) mesh->normals.clear();
    // Computed normals depend on the reversed corner order above: mirroring alone would turn the
    // cross products, and so the normals, inward.
    finish_mesh(*mesh);
    return mesh;
}

void FieldCodec<AssetRef<Mesh>>::read(AssetRef<Mesh>& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_null()) {
        out = nullptr;
        return;
    }
    if (!v.is_string()) return ctx.error("expected a mesh: a built-in name such as \"box\" or a mesh file path");
    const std::string name = v.get<std::string>();
    // Built-in names win over the asset loader and need no file.
    if (auto built_in = primitive_mesh(name)) {
        out = built_in;
        return;
    }
    // The slash is what marks a file path. A name without one is taken for a misspelt built-in,
    // and the message lists the valid names.
    if (name.find('/') == std::string::npos) {
        std::string known;
        for (std::string_view n : k_primitive_names) known += (known.empty() ? "" : ", ") + std::string(n);
        return ctx.error("no built-in mesh \"" + name + "\" (built-in: " + known + "; files: meshes/NAME.obj)");
    }
    // The loader hands back an untyped pointer. The cast holds because the kind registered for
    // Mesh below returns what read_obj() made, and a null pointer stays null.
    out = std::static_pointer_cast<const Mesh>(ctx.load_asset(typeid(Mesh), name));
}

void register_mesh_asset_kinds(Assets& assets) {
    // Registers under the Mesh type, the same key the field reader passes to load_asset(), so this
    // must be done before a scene that names mesh files is read.
    assets.register_kind<Mesh>(
        "mesh",
        [](const std::filesystem::path& file, const std::string& path, LoadErrors& errors) -> std::shared_ptr<const void> {
            return read_obj(file, path, errors);
        },
        "meshes");
}

}  // namespace platform

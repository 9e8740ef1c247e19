#pragma once
// Triangle meshes: the built-in primitives and simple mesh files (Wavefront OBJ under assets/meshes/).
// Renderers draw them; static colliders may build on the same triangles so that what is seen is what
// is hit.
//
// Built-in primitives, in object space (+Y up, +Z forward), scaled by their object:
//   box       the unit cube, centred: -0.5 .. 0.5 on every axis
//   sphere    diameter 1, centred
//   capsule   height 2 along Y, radius 0.5, centred
//   cylinder  height 2 along Y, radius 0.5, centred
//   plane     1 x 1 in the XZ plane at y = 0, facing up
//   ramp      a wedge in the unit cube: the floor at y = -0.5, the slope rising from the floor's back
//             edge (z = -0.5) to the top of its front face (z = 0.5, y = 0.5); at scale 1 it is 45 degrees
//   groove    a block of the unit cube with a V cut along X: the top falls from y = 0.5 at z = -0.5 and
//             z = 0.5 to y = 0 along the middle line z = 0
// Scaled by (x, y, z), the ramp's slope and each side of the groove stand at atan(y / z) degrees: a
// slope of angle A over a run of R along z has y = R * tan(A) and z = R (the groove's z is twice its
// side's run).
//
// Mesh files: OBJ with `v x y z`, optional `vn x y z` and `f` lines of three or more vertices
// (`i`, `i/t`, `i//n`, `i/t/n`, negative indices count from the end); other lines are ignored. OBJ files
// are right-handed with counter-clockwise front faces, as modelling tools write them: on reading z is
// negated and each face's corners reversed, which gives the same shape in the engine's left-handed axes
// with clockwise front faces. Without
// normals for every corner the normals are computed, smooth across corners that share a vertex.

#include "platform/assets.h"
#include "platform/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An indexed triangle mesh. Triangles wind clockwise seen from outside (the front face).
struct Mesh {
    std::string name;  // the primitive's name or the file's asset path
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;          // one per position, unit length
    std::vector<Vec3> outline_normals;  // one per position: the mean normal of every vertex at that point
    std::vector<uint32_t> indices;      // three per triangle
    Vec3 bounds_min{0.0f};
    Vec3 bounds_max{0.0f};

    size_t triangle_count() const { return indices.size() / 3; }
};

// The built-in mesh of that name ("box", "sphere" ...), or null.
std::shared_ptr<const Mesh> primitive_mesh(std::string_view name);
// The names of the built-in meshes.
std::span<const std::string_view> primitive_names();

// Reads an OBJ file; errors name the file and line. Null when any error.
std::shared_ptr<const Mesh> read_obj(const std::filesystem::path& file, const std::string& asset_path,
                                     LoadErrors& errors);
// Fills in missing normals (flat, from each triangle), the outline normals and the bounds.
void finish_mesh(Mesh& mesh);

// Registers the mesh asset kind (folder "meshes").
void register_mesh_asset_kinds(Assets& assets);

template <>
struct FieldCodec<AssetRef<Mesh>> {
    static std::string kind() { return "mesh"; }
    // A built-in mesh by name ("box") or a mesh file under the assets folder ("meshes/rock.obj").
    static void read(AssetRef<Mesh>& out, const nlohmann::json& v, LoadContext& ctx);
};

}  // namespace platform

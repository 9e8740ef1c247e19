// Built-in meshes and OBJ files: closed shapes wound with their outside in front, sizes, file errors.

#include "common/test_world.h"
#include "platform/mesh.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::Mesh;
using platform::Vec3;

namespace {

// Volume enclosed by a mesh whose triangles wind clockwise seen from outside (left-handed axes):
// positive and equal to the shape's volume only when every triangle faces out and the shape is closed.
float enclosed_volume(const Mesh& m) {
    float v = 0.0f;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const Vec3& a = m.positions[m.indices[t]];
        const Vec3& b = m.positions[m.indices[t + 1]];
        const Vec3& c = m.positions[m.indices[t + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0f;
    }
    return v;
}

struct PrimitiveCase {
    const char* name;
    float volume;  // 0 for the open plane
    Vec3 min;
    Vec3 max;
};

class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitive, IsClosedFacesOutAndFillsItsBox) {
    const PrimitiveCase& k = GetParam();
    auto mesh = platform::primitive_mesh(k.name);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, k.name);
    EXPECT_NEAR(enclosed_volume(*mesh), k.volume, k.volume * 0.03f + 1e-5f);  // facets lose a little
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mesh->bounds_min[i], k.min[i], 1e-5f) << k.name << " axis " << i;
        EXPECT_NEAR(mesh->bounds_max[i], k.max[i], 1e-5f) << k.name << " axis " << i;
    }
    // Each triangle's winding agrees with its vertex normals (lighting and culling see the same front).
    for (size_t t = 0; t < mesh->indices.size(); t += 3) {
        const uint32_t ia = mesh->indices[t], ib = mesh->indices[t + 1], ic = mesh->indices[t + 2];
        const Vec3 face = glm::cross(mesh->positions[ib] - mesh->positions[ia], mesh->positions[ic] - mesh->positions[ia]);
        const Vec3 n = mesh->normals[ia] + mesh->normals[ib] + mesh->normals[ic];
        EXPECT_GT(glm::dot(face, n), 0.0f) << k.name << " triangle " << t / 3;
    }
    ASSERT_EQ(mesh->outline_normals.size(), mesh->positions.size());
}

INSTANTIATE_TEST_SUITE_P(
    Mesh, Primitive,
    ::testing::Values(PrimitiveCase{"box", 1.0f, Vec3(-0.5f), Vec3(0.5f)},
                      PrimitiveCase{"sphere", 0.5236f, Vec3(-0.5f), Vec3(0.5f)},
                      PrimitiveCase{"capsule", 1.3090f, Vec3(-0.5f, -1.0f, -0.5f), Vec3(0.5f, 1.0f, 0.5f)},
                      PrimitiveCase{"cylinder", 1.5708f, Vec3(-0.5f, -1.0f, -0.5f), Vec3(0.5f, 1.0f, 0.5f)},
                      PrimitiveCase{"plane", 0.0f, Vec3(-0.5f, 0.0f, -0.5f), Vec3(0.5f, 0.0f, 0.5f)},
                      PrimitiveCase{"ramp", 0.5f, Vec3(-0.5f), Vec3(0.5f)},
                      PrimitiveCase{"groove", 0.75f, Vec3(-0.5f), Vec3(0.5f)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mesh, PlaneAndRampTopsFaceUp) {
    auto plane = platform::primitive_mesh("plane");
    for (const Vec3& n : plane->normals) EXPECT_NEAR(n.y, 1.0f, 1e-6f);
    // The ramp's slope rises toward +Z: its normal leans back (toward -Z).
    auto ramp = platform::primitive_mesh("ramp");
    bool found_slope = false;
    for (const Vec3& n : ramp->normals) {
        if (n.y > 0.5f) {
            found_slope = true;
            EXPECT_NEAR(n.z, -0.70710678f, 1e-5f);
        }
    }
    EXPECT_TRUE(found_slope);
    EXPECT_FALSE(platform::primitive_mesh("teapot"));
}

TEST(Mesh, OutlineNormalsAreSharedWhereFacesMeet) {
    // A box corner joins three faces: its outline normal points out diagonally from every face.
    auto box = platform::primitive_mesh("box");
    for (size_t i = 0; i < box->positions.size(); ++i) {
        const Vec3 expected = glm::normalize(box->positions[i]);
        EXPECT_NEAR(glm::dot(box->outline_normals[i], expected), 1.0f, 1e-5f);
    }
}

class ObjFile : public ::testing::Test {
protected:
    platform::LoadErrors errors;
    testing_support::TempDir dir;
    std::shared_ptr<const Mesh> read(const std::string& text) {
        std::ofstream(dir.path() / "m.obj") << text;
        return platform::read_obj(dir.path() / "m.obj", "meshes/m.obj", errors);
    }
};

TEST_F(ObjFile, ReadsATetrahedronFromRightHandedAxes) {
    // Counter-clockwise from outside in the file's right-handed axes.
    auto m = read(
        "# tetrahedron\n"
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
        "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    ASSERT_TRUE(m) << errors.joined();
    EXPECT_EQ(m->triangle_count(), 4u);
    // z is negated, and the shape encloses its volume with its outside in front.
    EXPECT_NEAR(m->bounds_min.z, -1.0f, 1e-6f);
    EXPECT_NEAR(enclosed_volume(*m), 1.0f / 6.0f, 1e-5f);
}

TEST_F(ObjFile, SplitsPolygonsAndUsesGivenNormals) {
    auto m = read("v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\nf 1//1 4//1 3//1 2//1\n");
    ASSERT_TRUE(m) << errors.joined();
    EXPECT_EQ(m->triangle_count(), 2u);
    for (const Vec3& n : m->normals) EXPECT_EQ(n, Vec3(0, 1, 0));
    // The winding still agrees with the normals the file gives.
    const Vec3 face = glm::cross(m->positions[m->indices[1]] - m->positions[m->indices[0]],
                                 m->positions[m->indices[2]] - m->positions[m->indices[0]]);
    EXPECT_GT(face.y, 0.0f);
}

struct BadObj {
    const char* text;
    const char* message;
};

TEST(ObjFileErrors, NameTheFileLineAndProblem) {
    const BadObj cases[] = {
        {"v 0 0\n", "meshes/m.obj:1: expected three numbers after \"v\""},
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "meshes/m.obj:3: bad vertex \"3\""},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "meshes/m.obj:3: a face needs at least three vertices"},
        {"v 0 0 0\n", "meshes/m.obj: the mesh has no faces"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//4 2 3\n", "meshes/m.obj:4: bad vertex \"1//4\""},
    };
    for (const BadObj& k : cases) {
        testing_support::TempDir dir;
        std::ofstream(dir.path() / "m.obj") << k.text;
        platform::LoadErrors errors;
        EXPECT_FALSE(platform::read_obj(dir.path() / "m.obj", "meshes/m.obj", errors)) << k.text;
        EXPECT_NE(errors.joined().find(k.message), std::string::npos) << errors.joined();
    }
    platform::LoadErrors errors;
    EXPECT_FALSE(platform::read_obj("/nonexistent/m.obj", "meshes/m.obj", errors));
    EXPECT_NE(errors.joined().find("meshes/m.obj: file not found"), std::string::npos);
}

}  // namespace

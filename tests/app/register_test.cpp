// The registered component types and which of them are behaviour components.

#include "app/register.h"

#include "platform/scene.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every type that only hands its data to an engine service; all the others do per-frame or GUI work.
const std::set<std::string> k_not_behaviours = {"BoxCollider",         "SphereCollider", "CapsuleCollider",
                                                "MeshCollider",        "Rigidbody",      "Renderer",
                                                "CharacterController"};

TEST(RegisteredTypes, CollidersTheMoverRigidBodiesAndRenderersAreTheOnlyNonBehaviours) {
    platform::TypeRegistry types;
    register_all_types(types);
    std::set<std::string> not_behaviours;
    for (const platform::TypeInfo* t : types.all()) {
        if (!t->behaviour) not_behaviours.insert(t->name);
    }
    EXPECT_EQ(not_behaviours, k_not_behaviours);
}

}  // namespace

// Once a scene runs, the physics step, its reports, casts and the mover's moves allocate nothing.
// This program counts every heap allocation, the simulation library's own included, by putting its own
// malloc family in front of the C library's (glibc names its originals __libc_malloc and so on).

#include "platform/physics.h"

#include "common/physics_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
[[maybe_unused]] void count() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// The address sanitizer brings its own allocator: there the count is not taken and the tests skip.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_counting = false;
#else
constexpr bool k_counting = true;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

using platform::CharacterController;
using platform::Component;
using platform::ControllerHit;
using platform::ObjectRef;
using platform::RaycastHit;
using platform::Vec3;

// A character that walks in a circle and probes the ground like the controller does.
class Prober : public Component {
public:
    int step = 0;
    int hits = 0;
    int reports = 0;
    void fixed_update() override {
        ++step;
        platform::Physics& physics = *world().services().physics;
        const Vec3 p = object().position();
        RaycastHit hit;
        for (int i = 0; i < 17; ++i) {
            const Vec3 o(0.05f * static_cast<float>(i % 5) - 0.1f, 0.0f, 0.05f * static_cast<float>(i / 5) - 0.1f);
            hits += physics.linecast(p + o + Vec3(0, 0.3f, 0), p + o - Vec3(0, 0.2f, 0), &hit) ? 1 : 0;
        }
        for (int i = 0; i < 14; ++i) hits += physics.raycast(p + Vec3(0, 0.1f, 0), Vec3(0, -1, 0), 1.0f, &hit) ? 1 : 0;
        const float a = 0.03f * static_cast<float>(step);
        object().get<CharacterController>()->move(Vec3(std::cos(a), -2.0f, std::sin(a)) * 0.06f);
    }
    void on_controller_collider_hit(const ControllerHit&) override { ++reports; }
    void on_trigger_enter(const platform::TriggerContact&) override { ++reports; }
    void on_collision_stay(const platform::CollisionContact&) override { ++reports; }
};

TEST(PhysicsAllocation, RunningSceneAllocatesNothingPerStep) {
    if (!k_counting) GTEST_SKIP() << "allocations are not counted under the address sanitizer";
    testing_support::PhysicsWorld pw;
    pw.types.add<Prober>("Prober");
    pw.trace.set_keep(false);
    platform::World& world = *pw.world;
    const Vec3 start = testing_support::build_kit_terrain(world);
    for (int i = 0; i < 8; ++i) {
        ObjectRef o = testing_support::add_box(world, "Crate", Vec3(-6.0f + 1.2f * static_cast<float>(i), 2, -2),
                                               Vec3(0.8f));
        o.add<platform::Rigidbody>();
        o.add<Prober>();  // reports only: it has no mover, so it must not move
        o.get<Prober>()->set_enabled(false);
    }
    ObjectRef hero = testing_support::add_mover(world, "Hero", start);
    Prober& prober = *hero.add<Prober>();
    ObjectRef sweep = testing_support::add_box(world, "Sweep", Vec3(-10, 1, 2.5f), Vec3(1, 2, 4), true);
    pw.start();
    auto run = [&](int from, int steps) {
        for (int i = from; i < from + steps; ++i) {
            // A trigger swept back and forth through the hero's path.
            sweep.set_position(Vec3(-10.0f + 8.0f * std::sin(0.02f * static_cast<float>(i)), 1, 2.5f));
            pw.steps(1);
        }
    };
    run(0, 300);  // warm-up: pools, contact caches and report buffers reach their working size
    g_allocations = 0;
    g_counting = true;
    run(300, 300);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_GT(prober.hits, 0);
    EXPECT_GT(prober.reports, 0);
}

// The count sees the simulation library's allocations too (a new collider makes Bullet objects).
TEST(PhysicsAllocation, CountSeesNewColliders) {
    if (!k_counting) GTEST_SKIP() << "allocations are not counted under the address sanitizer";
    testing_support::PhysicsWorld pw;
    testing_support::add_ground(*pw.world);
    pw.physics->sync();
    g_allocations = 0;
    g_counting = true;
    testing_support::add_box(*pw.world, "Crate", Vec3(0, 1, 0), Vec3(1));
    const long made = g_allocations.load();
    pw.physics->sync();
    g_counting = false;
    EXPECT_GT(g_allocations.load(), made);
}

}  // namespace

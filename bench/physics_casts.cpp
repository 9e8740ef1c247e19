// Cost of the character controller's probe set of one physics step on the kit terrain: 17 ground line
// casts, 14 rays (near-ground, centre and slope ring, uphill pair, ground stick pair) and the 34 probes of
// the valley test, each with a hit record and the full layer mask. Compared in the same run with Bullet's
// own rayTest and a closest-hit callback over the same segments (no scene sync, no filtering).
// Target: our casts cost at most 1.3 times Bullet's.

#include "common/physics_world.h"
#include "platform/physics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using platform::Vec3;

struct Probe {
    bool line;
    Vec3 from;
    Vec3 to;         // line end
    Vec3 direction;  // ray direction (not normalised)
    float distance;
};

// The probe set around a character standing at `position` with forward F, right R and up U.
std::vector<Probe> probe_set(Vec3 position, float lowest) {
    const Vec3 f(0, 0, 1);
    const Vec3 r(1, 0, 0);
    const Vec3 u(0, 1, 0);
    const Vec3 down(0, -1, 0);
    const Vec3 pos(position.x, lowest + 0.1f, position.z);  // the foot point
    const float reach = 0.2f;                               // grounded height, radius and distance
    const float rad = reach - 0.0075f;
    std::vector<Probe> out;
    auto line = [&](Vec3 a, Vec3 b) { out.push_back({true, a, b, {}, 0.0f}); };
    auto ray = [&](Vec3 o, Vec3 d, float dist) { out.push_back({false, o, {}, d, dist}); };
    // Ground probe pattern.
    const Vec3 offsets[17] = {
        Vec3(0),
        -f * rad / 2.0f,
        f * rad / 2.0f,
        -r * rad / 2.0f,
        r * rad / 2.0f,
        -f * rad / 2.0f - r * rad / 2.0f,
        f * rad / 2.0f + r * rad / 2.0f,
        -f * rad / 2.0f + r * rad / 2.0f,
        f * rad / 2.0f - r * rad / 2.0f,
        -f * rad,
        f * rad,
        -r * rad,
        r * rad,
        -f * 0.75f * rad - r * 0.75f * rad,
        f * 0.75f * rad + r * 0.75f * rad,
        -f * 0.75f * rad + r * 0.75f * rad,
        f * 0.75f * rad - r * 0.75f * rad,
    };
    for (const Vec3& o : offsets) line(pos + o + u * reach, pos + o + down * reach);
    // Near-ground ray, centre ray and the slope ring, uphill pair, ground stick pair.
    ray(pos, down, 1.0f);
    ray(pos, down, reach);
    const Vec3 ring[8] = {f / 10.0f, -f / 10.0f, r / 10.0f, -r / 10.0f, f / 10.0f + r / 10.0f,
                          f / 10.0f - r / 10.0f, -f / 10.0f + r / 10.0f, -f / 10.0f - r / 10.0f};
    for (const Vec3& o : ring) ray(pos + o, down, reach);
    ray(pos + f / 2.0f + u, down, 5.0f);
    ray(pos - f / 2.0f + u, down, 5.0f);
    ray(pos, down, 1.0f);
    ray(pos + f / 10.0f, down, 1.0f);
    // Valley test: 17 pairs, every pair cast in full.
    struct Pair {
        bool line;
        Vec3 a;
        Vec3 b;
    };
    const Pair pairs[17] = {
        {false, -r / 5.0f, r / 5.0f},
        {true, -r / 5.0f, r / 5.0f},
        {true, -r / 25.0f, r / 25.0f},
        {false, f / 25.0f - r / 5.0f, -f / 25.0f + r / 5.0f},
        {true, f / 50.0f - r / 5.0f, -f / 50.0f - r / 5.0f},
        {true, f / 25.0f - r / 5.0f, -f / 25.0f + r / 5.0f},
        {true, f / 25.0f - r / 25.0f, -f / 25.0f + r / 25.0f},
        {false, f / 25.0f + r / 5.0f, -f / 25.0f - r / 5.0f},
        {true, f / 50.0f + r / 5.0f, -f / 50.0f + r / 5.0f},
        {true, f / 25.0f + r / 5.0f, -f / 25.0f - r / 5.0f},
        {true, f / 25.0f + r / 25.0f, -f / 25.0f - r / 25.0f},
        {true, f / 10.0f, -f / 10.0f},
        {true, f / 25.0f, -f / 25.0f},
        {true, f / 25.0f - r / 3.0f, -f / 25.0f - r / 3.0f},
        {true, f / 50.0f - r / 3.0f, -f / 50.0f - r / 3.0f},
        {true, f / 25.0f + r / 3.0f, -f / 25.0f + r / 3.0f},
        {true, f / 50.0f + r / 3.0f, -f / 50.0f + r / 3.0f},
    };
    for (const Pair& p : pairs) {
        for (const Vec3& o : {p.a, p.b}) {
            if (p.line) {
                line(position + o + u / 4.0f, position + o - u * reach);
            } else {
                ray(pos + o, down, reach);
            }
        }
    }
    return out;
}

struct Terrain {
    testing_support::PhysicsWorld pw;
    std::vector<Probe> probes;
    std::vector<std::pair<Vec3, Vec3>> segments;
    Terrain() {
        pw.trace.set_keep(false);
        const Vec3 start = testing_support::build_kit_terrain(*pw.world);
        platform::ObjectRef hero = testing_support::add_mover(*pw.world, "Hero", start + Vec3(0, 0.08f, 0));
        pw.start();
        pw.steps(1);
        const platform::Bounds b = hero.get<platform::Collider>()->bounds();
        probes = probe_set(hero.position(), b.min.y);
        for (const Probe& p : probes) {
            segments.emplace_back(p.from, p.line ? p.to : p.from + glm::normalize(p.direction) * p.distance);
        }
    }
    int ours() {
        int hits = 0;
        platform::RaycastHit hit;
        for (const Probe& p : probes) {
            const bool h = p.line ? pw.physics->linecast(p.from, p.to, &hit)
                                  : pw.physics->raycast(p.from, p.direction, p.distance, &hit);
            hits += h ? 1 : 0;
        }
        return hits;
    }
    int bullets() {
        int hits = 0;
        Vec3 point;
        for (const auto& [a, b] : segments) hits += pw.physics->baseline_ray_test(a, b, &point) ? 1 : 0;
        return hits;
    }
};

void BM_ProbeSet(benchmark::State& state) {
    Terrain t;
    for (auto _ : state) benchmark::DoNotOptimize(t.ours());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.probes.size()));
}
BENCHMARK(BM_ProbeSet);

void BM_BulletRayTest(benchmark::State& state) {
    Terrain t;
    for (auto _ : state) benchmark::DoNotOptimize(t.bullets());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.segments.size()));
}
BENCHMARK(BM_BulletRayTest);

// Both in one loop, interleaved, so that the ratio compares like with like.
void BM_ProbeSetOverBullet(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    Terrain t;
    double ours_ns = 0.0;
    double bullet_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(t.ours());
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(t.bullets());
        const auto t2 = clock::now();
        ours_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bullet_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double probes = static_cast<double>(state.iterations()) * static_cast<double>(t.probes.size());
    state.counters["ns_per_probe"] = ours_ns / probes;
    state.counters["bullet_ns_per_probe"] = bullet_ns / probes;
    state.counters["ratio"] = bullet_ns > 0.0 ? ours_ns / bullet_ns : 0.0;
    state.counters["probes"] = static_cast<double>(t.probes.size());
}
BENCHMARK(BM_ProbeSetOverBullet);

}  // namespace

BENCHMARK_MAIN();

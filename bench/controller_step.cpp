// Cost of one physics step of the movement controller on the kit scene's terrain: walking on the flat
// ground, and sliding on the 40 degree slope. Each is compared in the same run with issuing the same
// casts (recorded from the step) straight to the physics layer, followed by the same move of the mover,
// so that the ratio is the controller's own overhead over the physics work it asks for.
// Target: a ratio of at most 1.5.

#include "common/controller_rig.h"
#include "common/engine_run.h"

#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using platform::CastRecord;
using platform::Vec3;

// The controller state that a step changes, saved so that every measured step starts from the same one.
struct Snapshot {
    Vec3 position{0.0f};
    PlayerController* c = nullptr;
    PlayerControllerAccess s{nullptr};
    // Saved fields.
    Vec3 moveDirection, pos, slideMovement, slidingVector, contactPoint;
    float moveSpeed, moveSpeedAndFriction, accelerationRate, decelerationRate, airSpeed, h, v, slideSpeed,
        noCollisionTimer, collisionSlopeAngle, raycastSlopeAngle, groundedAngle, lastY;
    bool sliding, angHit, slidePossible, stoppedOnWall, uphill, inBetweenSlidableSurfaces, jumpPossible, grounded;
    platform::RaycastHit hit;

    void save(platform::ObjectRef player) {
        c = player.get<PlayerController>().get();
        s = PlayerControllerAccess{c};
        position = player.position();
        moveDirection = s.moveDirection();
        pos = s.pos();
        slideMovement = s.slideMovement();
        slidingVector = s.slidingVector();
        contactPoint = s.contactPoint();
        moveSpeed = s.moveSpeed();
        moveSpeedAndFriction = s.moveSpeedAndFriction();
        accelerationRate = s.accelerationRate();
        decelerationRate = s.decelerationRate();
        airSpeed = s.airSpeed();
        h = s.h();
        v = s.v();
        slideSpeed = s.slideSpeed();
        noCollisionTimer = s.noCollisionTimer();
        collisionSlopeAngle = s.collisionSlopeAngle();
        raycastSlopeAngle = s.raycastSlopeAngle();
        groundedAngle = s.groundedAngle();
        lastY = s.lastY();
        sliding = s.sliding();
        angHit = s.angHit();
        slidePossible = s.slidePossible();
        stoppedOnWall = s.stoppedOnWall();
        uphill = s.uphill();
        inBetweenSlidableSurfaces = s.inBetweenSlidableSurfaces();
        jumpPossible = s.jumpPossible();
        grounded = c->grounded.currentlyGrounded;
        hit = s.hit();
    }
    void restore(platform::ObjectRef player) const {
        player.set_position(position);
        s.moveDirection() = moveDirection;
        s.pos() = pos;
        s.slideMovement() = slideMovement;
        s.slidingVector() = slidingVector;
        s.contactPoint() = contactPoint;
        s.moveSpeed() = moveSpeed;
        s.moveSpeedAndFriction() = moveSpeedAndFriction;
        s.accelerationRate() = accelerationRate;
        s.decelerationRate() = decelerationRate;
        s.airSpeed() = airSpeed;
        s.h() = h;
        s.v() = v;
        s.slideSpeed() = slideSpeed;
        s.noCollisionTimer() = noCollisionTimer;
        s.collisionSlopeAngle() = collisionSlopeAngle;
        s.raycastSlopeAngle() = raycastSlopeAngle;
        s.groundedAngle() = groundedAngle;
        s.lastY() = lastY;
        s.sliding() = sliding;
        s.angHit() = angHit;
        s.slidePossible() = slidePossible;
        s.stoppedOnWall() = stoppedOnWall;
        s.uphill() = uphill;
        s.inBetweenSlidableSurfaces() = inBetweenSlidableSurfaces;
        s.jumpPossible() = jumpPossible;
        c->grounded.currentlyGrounded = grounded;
        s.hit() = hit;
    }
};

enum class Scenario { walking_on_flat_ground, sliding_on_40_degrees };

// The kit scene with its character brought into the scenario, the state of one of its steps saved, and
// that step's casts and move recorded.
struct KitStep {
    testing_support::EngineRun run;
    platform::ObjectRef player;
    PlayerController* controller = nullptr;
    platform::CharacterController* mover = nullptr;
    platform::Physics* physics = nullptr;
    Snapshot start;
    std::vector<CastRecord> casts;
    Vec3 displacement{0.0f};

    explicit KitStep(Scenario scenario) {
        run.dt = 0.02;  // one physics step per frame, and the same step time outside the frames
        run.engine().load_scene(run.engine().scenes().index_of("kit"));
        run.engine().services().trace->set_keep(false);
        player = run.world().find("Player");
        controller = player.get<PlayerController>().get();
        mover = player.get<platform::CharacterController>().get();
        physics = run.engine().services().physics;
        platform::Input& in = *run.engine().services().input;
        if (scenario == Scenario::walking_on_flat_ground) {
            run.frame([&] { in.set_axis_raw("Vertical", 1.0f); });
            run.frames(40);  // up to speed
            player.set_position(Vec3(0.0f, player.position().y, 2.0f));
            run.frames(2);
        } else {
            // Halfway up the 40 degree slope, released, a few steps into the slide.
            player.set_position(Vec3(10.0f, 1.5f * std::tan(40.0f * platform::k_deg_to_rad) + 0.3f, 5.5f));
            run.frames(12);
            if (!PlayerControllerAccess{controller}.sliding()) throw std::runtime_error("not sliding on the slope");
        }
        start.save(player);
        physics->record_casts(&casts);
        controller->physics_step();
        physics->record_casts(nullptr);
        displacement = PlayerControllerAccess{controller}.moveDirection() * 0.02f;
        start.restore(player);
    }

    // One physics step of the controller.
    void step() {
        start.restore(player);
        controller->physics_step();
    }
    // The same casts and move, straight to the physics layer.
    int baseline() {
        start.restore(player);
        int hits = 0;
        platform::RaycastHit hit;
        for (const CastRecord& c : casts) {
            platform::RaycastHit* into = c.with_hit ? &hit : nullptr;
            const bool h = c.line ? physics->linecast(c.from, c.to, into, c.layer_mask)
                                  : physics->raycast(c.from, c.direction, c.distance, into, c.layer_mask);
            hits += h ? 1 : 0;
        }
        mover->move(displacement);
        return hits;
    }
};

void BM_ControllerStep(benchmark::State& state, Scenario scenario) {
    using clock = std::chrono::steady_clock;
    KitStep k(scenario);
    double step_ns = 0.0;
    double baseline_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        k.step();
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(k.baseline());
        const auto t2 = clock::now();
        step_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseline_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ns"] = step_ns / n;
    state.counters["casts_and_move_ns"] = baseline_ns / n;
    state.counters["ratio"] = baseline_ns > 0.0 ? step_ns / baseline_ns : 0.0;
    state.counters["casts"] = static_cast<double>(k.casts.size());
}
BENCHMARK_CAPTURE(BM_ControllerStep, walking_on_flat_ground, Scenario::walking_on_flat_ground);
BENCHMARK_CAPTURE(BM_ControllerStep, sliding_on_40_degrees, Scenario::sliding_on_40_degrees);

}  // namespace

BENCHMARK_MAIN();

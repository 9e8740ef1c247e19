#pragma once
// A world with one kit character for the movement controller's tests: the character (a character mover
// or a rigid body, an animator with the kit's states and floats, the controller), a camera, input, a
// kept trace, and physics. Each `step` is one frame, by default of 0.02 s: one physics step, then one
// per-frame call.
//
// PlayerControllerAccess reads and sets the controller's state and calls its stages one by one.

#include "character/PlayerController.h"
#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The controller's private state and stages, for tests.
struct PlayerControllerAccess {
    PlayerController* c;

#define PC_STATE(type, name) \
    type& name() const { return c->name; }
    PC_STATE(platform::Vec3, maxGroundedHeight2)
    PC_STATE(float, maxGroundedRadius2)
    PC_STATE(float, maxGroundedDistance2)
    PC_STATE(platform::Vec3, maxGroundedDistanceDown)
    PC_STATE(float, forwardSpeed2)
    PC_STATE(float, sideSpeed2)
    PC_STATE(float, backSpeed2)
    PC_STATE(float, midAirMovementSpeedMultiple2)
    PC_STATE(float, acceleration2)
    PC_STATE(float, slopeSlideSpeed2)
    PC_STATE(float, rotationSpeed2)
    PC_STATE(platform::Vec3, moveDirection)
    PC_STATE(float, moveSpeed)
    PC_STATE(float, moveSpeedAndFriction)
    PC_STATE(float, accelerationRate)
    PC_STATE(float, decelerationRate)
    PC_STATE(float, airSpeed)
    PC_STATE(float, h)
    PC_STATE(float, v)
    PC_STATE(float, deceleration)
    PC_STATE(platform::Vec3, pos)
    PC_STATE(platform::RaycastHit, hit)
    PC_STATE(platform::Vec3, contactPoint)
    PC_STATE(float, collisionSlopeAngle)
    PC_STATE(platform::Vec3, slidingVector)
    PC_STATE(float, noCollisionTimer)
    PC_STATE(bool, inBetweenSlidableSurfaces)
    PC_STATE(bool, uphill)
    PC_STATE(bool, angHit)
    PC_STATE(bool, slidePossible)
    PC_STATE(bool, sliding)
    PC_STATE(bool, stoppedOnWall)
    PC_STATE(float, raycastSlopeAngle)
    PC_STATE(float, groundedAngle)
    PC_STATE(float, slideSpeed)
    PC_STATE(platform::Vec3, slideMovement)
    PC_STATE(float, lastY)
    PC_STATE(bool, jumpPressed)
    PC_STATE(float, jumpPressedTimer)
    PC_STATE(bool, jumpPerformed)
    PC_STATE(float, jumpPerformedTime)
    PC_STATE(bool, inMidAirFromJump)
    PC_STATE(bool, jumpEnabled)
    PC_STATE(bool, jumpPossible)
    PC_STATE(bool, headHit)
    PC_STATE(float, yPos)
    PC_STATE(float, yVel)
    PC_STATE(bool, attackPressed)
    PC_STATE(bool, attackButtonPressed)
    PC_STATE(bool, canAttack)
    PC_STATE(bool, attackedInMidAir)
    PC_STATE(float, attackPressedTimer)
    PC_STATE(float, waitingBetweenAttacksTimer)
    PC_STATE(platform::Ref<platform::Animator>, animator)
    PC_STATE(bool, started)
    PC_STATE(bool, turnedOff)
#undef PC_STATE

    platform::Vec3 shape_input() const { return c->stage3_shape_input(); }
    void head_hit_test() const { c->head_hit_test(); }
    void place_foot_point() const { c->place_foot_point(); }
    void turn(float input_length) const { c->stage4_turn(input_length); }
    void speed(float input_length) const { c->stage5_speed(input_length); }
    // Stages 7 to 20 one at a time.
    void debug_lines() const { c->stage7_debug_lines(); }
    void ground_test() const { c->stage8_ground_test(); }
    float near_ground_ray() const { return c->stage9_near_ground_ray(); }
    void slope_under_feet(float near_angle) const { c->stage10_slope_under_feet(near_angle); }
    void wall_test() const { c->stage11_wall_test(); }
    void slope_angle_and_valley() const { c->stage12_slope_angle_and_valley(); }
    void uphill_test() const { c->stage13_uphill_test(); }
    void movement_vector(float input_length) const { c->stage14_movement_vector(input_length); }
    void slide_vector_reset() const { c->stage15_slide_vector_reset(); }
    void sliding_block() const { c->stage16_sliding_block(); }
    void late_jump_clear() const { c->stage17_late_jump_clear(); }
    void ground_stick() const { c->stage18_ground_stick(); }
    void gravity(bool add_gravity) const { c->stage19_gravity(add_gravity); }
    void output() const { c->stage20_output(); }
    // The per-frame copies of the probe sizes and the foot point, as the per-frame work makes them.
    void refresh_probe_sizes() const {
        c->copy_settings();
        c->place_foot_point();
    }
};

namespace testing_support {

// The kit's animator controller as far as the movement controller uses it.
inline std::shared_ptr<const platform::AnimatorController> kit_animator_controller() {
    static const auto controller = [] {
        const nlohmann::json json = nlohmann::json::parse(R"({
          "parameters": [ {"name": "speed", "type": "float"}, {"name": "attackState", "type": "float"} ],
          "layers": [ { "name": "Base Layer", "default_state": "Movement", "states": [
            {"name": "Movement", "length": 1.0, "loop": true},
            {"name": "Jump", "length": 0.8},
            {"name": "Attack", "length": 0.6} ] } ] })");
        platform::LoadErrors errors;
        auto c = platform::parse_animator_controller(json, "animators/test_kit.json", errors);
        if (!c) throw std::runtime_error(errors.joined());
        return c;
    }();
    return controller;
}

class ControllerRig {
public:
    enum class Body { mover, rigid_body, none };

    platform::TypeRegistry types;
    platform::Trace trace;
    platform::Log log;
    platform::Input input;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<platform::Physics> physics;
    platform::ObjectRef camera;
    platform::ObjectRef player;
    platform::Ref<platform::Animator> animator;
    platform::Ref<PlayerController> controller;
    // Smoothing time of the axes in each step: 1 s makes the smoothed axes equal the raw ones at once.
    float input_dt = 1.0f;
    // Frame time of each step: one fixed step per frame by default.
    double frame_dt = platform::Clock::k_fixed_step;

    // A character on its own, its feet at the origin, with the kit's animator; `configure` sets the
    // controller's settings before it wakes.
    explicit ControllerRig(Body body = Body::mover, std::function<void(PlayerController&)> configure = {}) {
        platform::register_physics_types(types);
        types.add<platform::Animator>("Animator");
        types.add<platform::Camera>("Camera");
        types.add<PlayerController>("PlayerController");
        world = std::make_unique<platform::World>(types);
        trace.set_keep(true);
        log.set_echo(false);
        platform::Services& s = world->services();
        s.trace = &trace;
        s.log = &log;
        s.input = &input;
        physics = std::make_unique<platform::Physics>(*world);
        s.physics = physics.get();
        world->add_service(physics.get());

        camera = world->create_object("Main Camera");
        camera.set_tag("MainCamera");
        camera.add<platform::Camera>();

        player = world->create_object_unwoken("Player", {}, true);
        if (body == Body::mover) {
            auto* mover = static_cast<platform::CharacterController*>(
                world->add_component_unwoken(player, *types.find("CharacterController")));
            mover->center = platform::Vec3(0.0f, 1.0f, 0.0f);
        } else if (body == Body::rigid_body) {
            auto* capsule = static_cast<platform::CapsuleCollider*>(
                world->add_component_unwoken(player, *types.find("CapsuleCollider")));
            capsule->center = platform::Vec3(0.0f, 1.0f, 0.0f);
            auto* rb = static_cast<platform::Rigidbody*>(world->add_component_unwoken(player, *types.find("Rigidbody")));
            rb->is_kinematic = true;  // the tests set its velocity; nothing moves it
            rb->freeze_rotation = true;
        }
        auto* anim = static_cast<platform::Animator*>(world->add_component_unwoken(player, *types.find("Animator")));
        auto* pc = static_cast<PlayerController*>(world->add_component_unwoken(player, *types.find("PlayerController")));
        if (configure) configure(*pc);
        world->wake_new(player);
        animator = player.get<platform::Animator>();
        controller = player.get<PlayerController>();
        anim->set_controller(kit_animator_controller());
    }

    PlayerControllerAccess state() const { return PlayerControllerAccess{controller.get()}; }

    // Flat ground (a 40 x 40 plane) at height `y` under the character, for tests that need it grounded.
    platform::ObjectRef add_ground(float y = 0.0f) {
        platform::ObjectRef ground = world->create_object("Ground");
        ground.set_position(platform::Vec3(0.0f, y, 0.0f));
        auto plane = ground.add<platform::MeshCollider>();
        plane->shape = platform::MeshShape::plane;
        plane->size = platform::Vec3(40.0f, 1.0f, 40.0f);
        return ground;
    }

    // Only the controller's per-frame work, with this frame's input: the physics step leaves the state
    // as it is, so a test can set what the per-frame work reads.
    void per_frame_only(const std::function<void(platform::Input&)>& feed = {}) {
        input.begin_frame(input_dt);
        if (feed) feed(input);
        controller->per_frame_work();
    }

    // One frame (of `frame_dt`): input rolls over, `feed` sets this frame's input, then the frame runs.
    void step(const std::function<void(platform::Input&)>& feed = {}) {
        input.begin_frame(input_dt);
        if (feed) feed(input);
        world->frame(frame_dt);
    }
    void steps(int n, const std::function<void(platform::Input&)>& feed = {}) {
        for (int i = 0; i < n; ++i) step(feed);
    }

    // Cross-fades to `state` recorded in the trace so far.
    int crossfades(std::string_view state_name) const {
        int n = 0;
        for (const auto& r : trace.records()) {
            if (r.value("event", "") == platform::k_trace_crossfade && r.value("state", "") == state_name) ++n;
        }
        return n;
    }
    // The value of an animator float as the animator holds it now.
    float animator_float(std::string_view name) const { return animator->get_float(name); }
};

}  // namespace testing_support

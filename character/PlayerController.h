#pragma once
// The kit's third-person movement controller: reads two stick axes and two buttons, turns the character
// relative to a camera, walks, jumps and attacks, probes the ground with ray and line casts, slides down
// slopes that are too steep, and drives a character mover or a rigid body. It also writes the
// character's animator floats "speed" and "attackState" and cross-fades "Jump", "Attack" and "Movement".
//
// Sources, by stage group:
//   PlayerController.cpp           field tables, life cycle (start, StartUp, switch-off, routine, quit),
//                                  the animator guard and Attack
//   PlayerController_frame.cpp     the per-frame work and Jump
//   PlayerController_step.cpp      the physics step in order, and stages 1-6 (step count, attack
//                                  cadence, input shaping, turning, speed blend, speeds for movement)
//   PlayerController_contacts.cpp  contact reports and the valley test
//   PlayerController_probes.cpp    stages 7-13: ground and slope probes; the casts, the slope angle and
//                                  the mover and body lookups that the whole step shares
//   PlayerController_motion.cpp    stages 14-20: movement, sliding, gravity and output

#include "platform/animation.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <cstdint>
#include <string>

class PlayerController : public platform::Component {
public:
    // Ground detection settings, and the grounded flag that the ground test rewrites every step.
    struct Grounded {
        bool showGroundDetectionRays = false;
        float maxGroundedHeight = 0.2f;
        float maxGroundedRadius = 0.2f;
        float maxGroundedDistance = 0.2f;
        bool currentlyGrounded = false;

        static void describe(platform::FieldTable<Grounded>& t);
    };

    // Speeds, turning and sliding.
    struct Movement {
        float forwardSpeed = 6.0f;
        float sideSpeed = 4.0f;
        float backSpeed = 5.0f;
        float midAirMovementSpeedMultiple = 1.1f;
        float acceleration = 50.0f;
        float movementFriction = 0.0f;
        float rotationSpeed = 8.0f;
        float midAirRotationSpeedMultiple = 1.0f;
        float slopeSlideSpeed = 1.0f;
        float slideFriction = 3.0f;
        bool enableMovementWhenScriptDisabled = false;

        static void describe(platform::FieldTable<Movement>& t);
    };

    // Jump height and when jumps are allowed.
    struct Jumping {
        float jumpHeight = 6.0f;
        bool allowJumpWhenSlidingFacingUphill = false;
        bool allowJumpWhenSlidingFacingDownhill = true;
        bool enableJumpingWhenScriptDisabled = false;

        static void describe(platform::FieldTable<Jumping>& t);
    };

    // Attack button and cadence.
    struct Attacking {
        float waitingTimeBetweenAttacks = 0.2f;
        bool onlyAllowMidAirAttackOnce = true;
        float waitingTimeBetweenMidAirAttacks = 1.0f;
        std::string attackInputButton = "Fire1";
        bool enableAttackingWhenScriptDisabled = false;

        static void describe(platform::FieldTable<Attacking>& t);
    };

    // Scene fields: the settings below (not the state), by their own names.
    static void describe(platform::TypeBuilder<PlayerController>& t);

    // ------------------------------------------------------------------------------------ settings

    // Camera whose yaw is the reference of stick directions; the main camera when unset at start.
    platform::ObjectRef playerCamera;
    // Steepest walkable slope, degrees.
    float slopeLimit = 25.0f;
    // Downward acceleration, units per second squared.
    float gravity = 20.0f;
    // When-disabled switch of the sliding block and of the gravity term.
    bool enableGravityWhenScriptDisabled = true;
    Grounded grounded;
    Movement movement;
    Jumping jumping;
    Attacking attacking;

    // ------------------------------------------------------------------------------------ operations

    // Switches the component off and on again, then marks it started.
    void StartUp();
    // Starts a jump.
    void Jump();
    // Cross-fades the animator to "Attack" (duration 0, any layer, from the start) when the guard holds.
    void Attack();
    // The valley test: does the character stand in a V between two too-steep slopes that face each other?
    void CheckIfInBetweenSlopes();
    // A new disabled-stepping routine: while the component stays off, one pass every 0.01 s.
    platform::Routine DisabledUpdate();

    // ------------------------------------------------------------------------------- engine hooks

    void start() override;
    void update() override;
    void fixed_update() override;
    void on_disable() override;
    void on_application_quit() override;
    void on_controller_collider_hit(const platform::ControllerHit& report) override;
    void on_collision_stay(const platform::CollisionContact& contact) override;

    // One pass of the per-frame work (the engine's per-frame call and the disabled stepping run it).
    void per_frame_work();
    // One pass of the physics step, stages 1 to 20 in order.
    void physics_step();

private:
    friend struct PlayerControllerAccess;  // tests read and set the state

    // ------------------------------------------------------------------------------------ state

    // Per-frame copies of the settings.
    platform::Vec3 maxGroundedHeight2{0.0f};
    float maxGroundedRadius2 = 0.0f;
    float maxGroundedDistance2 = 0.0f;
    platform::Vec3 maxGroundedDistanceDown{0.0f};
    float forwardSpeed2 = 0.0f;
    float sideSpeed2 = 0.0f;
    float backSpeed2 = 0.0f;
    float midAirMovementSpeedMultiple2 = 0.0f;
    float acceleration2 = 0.0f;
    float slopeSlideSpeed2 = 0.0f;
    // Turn rate in use, written by the movement stage; 0 until then, so the first step turns nothing.
    float rotationSpeed2 = 0.0f;

    // Motion.
    platform::Vec3 moveDirection{0.0f};  // velocity, units per second; y is the vertical speed
    float moveSpeed = 0.0f;              // blended ground speed, the animator float "speed"
    float moveSpeedAndFriction = 0.0f;
    float accelerationRate = 0.0f;
    float decelerationRate = 0.0f;
    float airSpeed = 0.0f;
    float h = 0.0f;  // side blend weight
    float v = 0.0f;  // forward blend weight
    float deceleration = 1.0f;

    // Ground, slope and contact.
    platform::Vec3 pos{0.0f};   // the foot point
    platform::RaycastHit hit;   // the stored hit: whatever cast was last given it
    platform::Vec3 contactPoint{0.0f};
    float collisionSlopeAngle = 0.0f;
    platform::Vec3 slidingVector{0.0f};
    float noCollisionTimer = 0.0f;  // physics steps since the last contact report
    bool inBetweenSlidableSurfaces = false;
    bool uphill = false;
    bool angHit = false;
    bool slidePossible = false;
    bool sliding = false;
    bool stoppedOnWall = false;
    float raycastSlopeAngle = 0.0f;
    float groundedAngle = 0.0f;
    float slideSpeed = 6.0f;
    platform::Vec3 slideMovement{0.0f};
    float lastY = 0.0f;

    // Jump.
    bool jumpPressed = false;
    float jumpPressedTimer = 0.0f;
    bool jumpPerformed = false;
    float jumpPerformedTime = 0.0f;
    bool inMidAirFromJump = false;
    bool jumpEnabled = false;
    bool jumpPossible = false;
    bool headHit = false;
    float yPos = 0.0f;
    float yVel = 0.0f;

    // Attack.
public:
    // 0 on the ground, 1 in the air; sent as the animator float "attackState". Not saved with the scene.
    int attackState = 0;

private:
    bool attackPressed = false;
    bool attackButtonPressed = false;
    bool canAttack = false;
    bool attackedInMidAir = false;
    float attackPressedTimer = 0.0f;
    float waitingBetweenAttacksTimer = 0.0f;

    // Life cycle and animation.
    platform::Ref<platform::Animator> animator;
    bool started = false;
    bool turnedOff = false;

public:
    // The layers that every ray and line cast of the controller tests (all by default).
    uint32_t collisionLayers = platform::k_all_layers;

private:
    // ------------------------------------------------------------------------------ helpers

    // True while the component is switched on or the section's when-disabled switch is set.
    bool section_on(bool when_disabled_switch) const { return enabled() || when_disabled_switch; }
    // The animator guard: the animator is set, alive and has a controller.
    platform::Animator* guarded_animator() const;
    // Input of this frame (axes read 0 and buttons up without an input service).
    float axis(const char* name) const;
    float axis_raw(const char* name) const;
    bool button(const std::string& name) const;
    bool button_down(const char* name) const;

    // Casts of the controller, each testing `collisionLayers`. A given hit record is cleared first, so
    // after a miss it holds a zero point and a zero normal (also when the world has no physics).
    bool raycast(platform::Vec3 origin, platform::Vec3 direction, float distance, platform::RaycastHit* into) const;
    bool linecast(platform::Vec3 from, platform::Vec3 to, platform::RaycastHit* into) const;
    // Slope angle of a surface normal in degrees: acos of its clamped y, times 57.2958 (90 for a zero normal).
    static float slope_angle(platform::Vec3 normal);
    // The character mover when the object has one and it is enabled, else null.
    platform::CharacterController* mover_on() const;
    // The object's rigid body, else null.
    platform::Rigidbody* rigid_body() const;

    // ------------------------------------------------------------------------ contact reports

    // One contact point of either report: contact point, steepness, slide direction, step count.
    void handle_contact(platform::Vec3 point, platform::Vec3 normal);

    // ------------------------------------------------------------------------ per-frame work

    void copy_settings();
    void place_foot_point();
    void look_up_animator();
    void head_hit_test();
    void jump_input();
    void landing();
    void clear_jump_performed();

    // ------------------------------------------------------------------------ physics step

    // Stage 1: steps since the last contact report.
    void stage1_step_count();
    // Stage 2: attack state and cadence, Attack, the float "attackState".
    void stage2_attack();
    // Stage 3: the shaped input vector of this step.
    platform::Vec3 stage3_shape_input() const;
    // Stage 4: camera-relative turning and the acceleration rate.
    void stage4_turn(float input_length);
    // Stage 5: blend weights, blended speed and the float "speed".
    void stage5_speed(float input_length);
    // Stage 6: air speed, deceleration rate, speed with friction.
    void stage6_speeds_for_movement();

    // Stages 7-13: ground and slope probes.
    void stage7_debug_lines();
    void stage8_ground_test();
    // Returns the near angle that stage 10 uses.
    float stage9_near_ground_ray();
    void stage10_slope_under_feet(float near_angle);
    void stage11_wall_test();
    void stage12_slope_angle_and_valley();
    void stage13_uphill_test();

    // Stages 14-20: movement, sliding, gravity and output. Stages 14 and 16 run only when their section
    // is on (the step sets the skipped values in their place); stage 19 adds gravity only when told.
    void stage14_movement_vector(float input_length);
    void stage15_slide_vector_reset();
    void stage16_sliding_block();
    void stage17_late_jump_clear();
    void stage18_ground_stick();
    void stage19_gravity(bool add_gravity);
    void stage20_output();

    // Stage 16's slide and slide friction.
    void slide();
    void slide_friction();
    // The ground-stick correction (stage 18), the rise correction and the slope term of the rigid body's
    // output (stage 20).
    void ground_stick_correction();
    void rise_correction();
    platform::Vec3 with_slope_term(platform::Vec3 velocity) const;
    // Offset o(k) of the ground probe pattern (k from 0 to 16) with forward F, right R and radius r.
    static platform::Vec3 ground_probe_offset(int k, platform::Vec3 F, platform::Vec3 R, float r);
};

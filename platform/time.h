#pragma once
// Game time: the pure clock that turns wall-clock deltas into frame times and fixed steps, and the
// time values the frame loop updates and game code reads.

namespace platform {

// Turns the wall-clock time between two frames into the frame time and the number of fixed steps to
// run in that frame. Holds no reference to any real clock, so it is driven by tests and by the
// headless runner alike.
class Clock {
public:
    static constexpr float k_fixed_step = 0.02f;
    static constexpr float k_max_frame = 1.0f / 3.0f;
    // A step runs once the accumulator reaches the step less this much (one microsecond). Frame times
    // are floats: 0.26 s is stored a few nanoseconds short of 13 steps, and still gives 13 steps. The
    // tolerance is far above float rounding (under 2e-8 s per frame) and far below anything visible.
    static constexpr double k_step_tolerance = 1e-6;

    struct FrameTiming {
        float delta_time;  // the frame time in seconds, 0..k_max_frame
        int fixed_steps;   // fixed steps to run in this frame
    };

    // Clamps the wall delta to 0..k_max_frame, adds it to the accumulator and takes out the fixed steps due.
    FrameTiming advance(double wall_dt);
    // Time accumulated toward the next fixed step (may be a hair below zero by the step tolerance).
    double accumulator() const { return accumulator_; }
    // Forgets the accumulated time.
    void reset() { accumulator_ = 0.0; }

private:
    // Double so that the float frame times add up without drift over a long run.
    double accumulator_ = 0.0;
};

// The time values of the running game. The frame loop sets them; game code reads them.
class Time {
public:
    // Seconds of the current frame, or the fixed step while the loop runs fixed steps.
    float delta_time() const { return in_fixed_step_ ? Clock::k_fixed_step : frame_delta_; }
    // The fixed step in seconds.
    float fixed_delta_time() const { return Clock::k_fixed_step; }
    // The frame time of the current frame, also while the loop runs fixed steps.
    float frame_delta_time() const { return frame_delta_; }
    // Game seconds since the start: the sum of the frame times up to and including this frame.
    double time() const { return time_; }
    // Game seconds since the start in single precision.
    float time_f() const { return static_cast<float>(time_); }
    // Number of frames begun so far: 1 during the first frame.
    int frame_count() const { return frame_count_; }
    // True while the loop runs fixed steps.
    bool in_fixed_step() const { return in_fixed_step_; }

    // Starts a frame of `dt` seconds: counts it and adds it to the game time.
    void begin_frame(float dt);
    // Marks the fixed steps of this frame as running (delta_time() then reads the fixed step) or done.
    void set_in_fixed_step(bool in_fixed_step) { in_fixed_step_ = in_fixed_step; }

private:
    float frame_delta_ = 0.0f;
    double time_ = 0.0;
    int frame_count_ = 0;
    bool in_fixed_step_ = false;
};

}  // namespace platform

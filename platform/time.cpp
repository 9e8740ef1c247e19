#include "platform/time.h"

namespace platform {

Clock::FrameTiming Clock::advance(double wall_dt)
{
    // Negative and NaN deltas count as no time; long stalls are cut to the maximum frame.
    double clamped = wall_dt > 0.0 ? wall_dt : 0.0;
    if (clamped > static_cast<double>(k_max_frame)) clamped = static_cast<double>(k_max_frame);
    const float dt = static_cast<float>(clamped);

    // The accumulator takes the frame time as the game sees it (the float), so fixed steps and game
    // time stay in step.
    accumulator_ += static_cast<double>(dt);
    const double step = static_cast<double>(k_fixed_step);
    int steps = 0;
    while (accumulator_ >= step - k_step_tolerance) {
        accumulator_ -= step;
        ++steps;
    }
    return {dt, steps};
}

void Time::begin_frame(float dt)
{
    frame_delta_ = dt;
    time_ += static_cast<double>(dt);
    ++frame_count_;
    in_fixed_step_ = false;
}

}  // namespace platform

#pragma once
// Seeded random draws of the game. The generator is our own (PCG32, seeded through splitmix64), so a
// seed gives the same draws on every machine and compiler.

#include <cstdint>

namespace platform {

class Random {
public:
    // Starts the sequence of `seed`.
    explicit Random(uint64_t seed);

    // Restarts from the beginning of the sequence of `seed`.
    void reseed(uint64_t seed);
    // The seed the current sequence started from.
    uint64_t seed() const { return seed_; }

    // Uniform integer in min..max_exclusive-1; `min` when the range is empty (max_exclusive <= min).
    int range(int min, int max_exclusive);
    // Uniform float in [0, 1), in steps of 2^-24.
    float value();
    // The next raw 32-bit draw.
    uint32_t next_u32();

private:
    // Uniform in 0..bound-1 without modulo bias; bound > 0.
    uint32_t bounded(uint32_t bound);

    uint64_t seed_ = 0;
    uint64_t state_ = 0;
    uint64_t increment_ = 1;
};

}  // namespace platform

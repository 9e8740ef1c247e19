#include "platform/random.h"

namespace platform {

namespace {

constexpr uint64_t k_pcg_multiplier = 6364136223846793005ULL;

// One step of splitmix64: spreads a seed's bits so that nearby seeds start far apart.
uint64_t splitmix64(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

Random::Random(uint64_t seed)
{
    reseed(seed);
}

void Random::reseed(uint64_t seed)
{
    seed_ = seed;
    uint64_t mix = seed;
    const uint64_t initial_state = splitmix64(mix);
    const uint64_t sequence = splitmix64(mix);
    // The PCG seeding: the stream picks the (odd) increment, the state is stirred in between steps.
    state_ = 0;
    increment_ = (sequence << 1) | 1u;
    next_u32();
    state_ += initial_state;
    next_u32();
}

uint32_t Random::next_u32()
{
    const uint64_t old = state_;
    state_ = old * k_pcg_multiplier + increment_;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rotation = static_cast<uint32_t>(old >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

uint32_t Random::bounded(uint32_t bound)
{
    // Draws below 2^32 mod bound would make the low values more likely; they are drawn again.
    const uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        const uint32_t r = next_u32();
        if (r >= threshold) return r % bound;
    }
}

int Random::range(int min, int max_exclusive)
{
    if (max_exclusive <= min) return min;
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max_exclusive) - static_cast<int64_t>(min));
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(bounded(span)));
}

float Random::value()
{
    return static_cast<float>(next_u32() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace platform

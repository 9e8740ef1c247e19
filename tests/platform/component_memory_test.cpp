// Memory of components: sizes of every kind, over-aligned types, reuse after destruction, many threads.

#include "common/alloc_counter.h"
#include "common/test_world.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A component that fills its payload with a pattern of its own and can tell whether it is still there.
template <size_t Bytes, size_t Align = 1>
class Payload : public platform::Component {
public:
    void fill(uint32_t seed) {
        seed_ = seed;
        for (size_t i = 0; i < Bytes; ++i) bytes_[i] = static_cast<unsigned char>(seed * 31u + i);
    }
    bool intact() const {
        for (size_t i = 0; i < Bytes; ++i) {
            if (bytes_[i] != static_cast<unsigned char>(seed_ * 31u + i)) return false;
        }
        return true;
    }

private:
    uint32_t seed_ = 0;
    alignas(Align) std::array<unsigned char, Bytes> bytes_{};
};

using Tiny = Payload<1>;
using Line = Payload<16>;  // 72 bytes with the base: between two sizes of block
using Mid = Payload<208>;  // 264 bytes
using Large = Payload<700>;  // beyond the slabs' sizes
using Aligned = Payload<40, 64>;

struct Made {
    platform::Ref<platform::Component> ref;
    uintptr_t address = 0;
    size_t align = 0;
    std::function<bool()> intact;
};

template <class T>
Made make(platform::World& w, uint32_t seed) {
    auto r = w.create_object("o").add<T>();
    r->fill(seed);
    T* raw = r.get();
    return Made{r, reinterpret_cast<uintptr_t>(raw), alignof(T), [raw] { return raw->intact(); }};
}

// Makes components of every size in turn, destroys every other one, makes as many again and checks that
// each live component kept its bytes and its alignment.
void churn(int rounds, uint32_t seed_base, int* failures) {
    testing_support::TestWorld tw;
    tw.types.add<Tiny>("Tiny");
    tw.types.add<Line>("Line");
    tw.types.add<Mid>("Mid");
    tw.types.add<Large>("Large");
    tw.types.add<Aligned>("Aligned");
    platform::World& w = *tw.world;
    std::vector<Made> live;
    uint32_t seed = seed_base;
    auto make_some = [&](int n) {
        for (int i = 0; i < n; ++i) {
            switch (i % 5) {
            case 0: live.push_back(make<Tiny>(w, ++seed)); break;
            case 1: live.push_back(make<Line>(w, ++seed)); break;
            case 2: live.push_back(make<Mid>(w, ++seed)); break;
            case 3: live.push_back(make<Large>(w, ++seed)); break;
            default: live.push_back(make<Aligned>(w, ++seed)); break;
            }
        }
    };
    make_some(200);
    for (int r = 0; r < rounds; ++r) {
        std::vector<Made> kept;
        for (size_t i = 0; i < live.size(); ++i) {
            if (i % 2 == 0) {
                w.destroy(live[i].ref->object());
            } else {
                kept.push_back(live[i]);
            }
        }
        w.frame(0.0);  // the destructions are done at the end of the frame
        live = std::move(kept);
        make_some(100);
        for (const Made& m : live) {
            if (!m.ref || !m.intact() || m.address % m.align != 0) ++*failures;
        }
    }
}

}  // namespace

TEST(ComponentMemory, ComponentsOfEverySizeKeepTheirBytesAndAlignmentThroughReuse) {
    int failures = 0;
    churn(20, 0, &failures);
    EXPECT_EQ(failures, 0);
}

// Worlds are built on several threads at once in the tests and tools; their components share the memory.
TEST(ComponentMemory, WorldsOnManyThreadsAtOnceDoNotShareBlocks) {
    constexpr int k_threads = 6;
    std::array<int, k_threads> failures{};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back(churn, 30, static_cast<uint32_t>(t) * 100000u, &failures[static_cast<size_t>(t)]);
    }
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// A component taken from a slab is an allocation for the checks that per-frame work makes none, as it was
// when components came from the heap.
TEST(ComponentMemory, AllocationChecksCountComponentsMadeFromSlabs) {
    testing_support::TestWorld tw;
    tw.types.add<Tiny>("Tiny");
    platform::ObjectRef o = tw.world->create_object("o");
    o.add<Tiny>();
    tw.world->destroy(*o.get<Tiny>());
    tw.world->frame(0.0);  // its block is free for the next one
    testing_support::AllocationCounter allocations;
    o.add<Tiny>();
    EXPECT_GE(allocations.count(), 1);
}

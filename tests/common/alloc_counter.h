#pragma once
// Counts heap allocations made through the global operator new, and components taken from the engine's
// slabs, for tests and benchmarks that check that per-frame work allocates nothing. Linking this unit
// replaces the global operator new and delete.

namespace testing_support {

// Counts allocations while at least one counter is alive and counting.
class AllocationCounter {
public:
    // Starts counting from zero.
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    // Allocations since this counter started (or was reset).
    long count() const;
    // Counts from zero again.
    void reset();

private:
    long start_;
};

}  // namespace testing_support

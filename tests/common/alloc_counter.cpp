// The replaced global operator new and delete behind AllocationCounter.

#include "common/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
std::atomic<int> g_counters{0};
}  // namespace

namespace testing_support {

AllocationCounter::AllocationCounter() : start_(g_allocations.load()) { g_counters.fetch_add(1); }
AllocationCounter::~AllocationCounter() { g_counters.fetch_sub(1); }
long AllocationCounter::count() const { return g_allocations.load() - start_; }
void AllocationCounter::reset() { start_ = g_allocations.load(); }

}  // namespace testing_support

// GCC takes the malloc inside a replaced operator new for a mismatch with the free in delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_counters.load(std::memory_order_relaxed) > 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// Memory of components: slabs of one size class each, with a free list per class.
//
// A frame walks the components of a scene in creation order, and most are small. Taken from the general
// heap they lie among the scene's strings, lists and records, each with its allocator header, and a walk
// over a thousand of them spans several times the memory the components themselves take. Here the
// components of one size sit side by side. Memory is reused through the free lists and kept for the life
// of the process (scenes are loaded again and again with the same component mix).
//
// Sanitizer builds use the general heap, so that a use after destruction is still caught.

#include "platform/scene.h"

#include <array>
#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define SEALCAST_COMPONENT_SLABS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEALCAST_COMPONENT_SLABS 0
#endif
#endif
#ifndef SEALCAST_COMPONENT_SLABS
#define SEALCAST_COMPONENT_SLABS 1
#endif

namespace platform {

#if SEALCAST_COMPONENT_SLABS

namespace {

constexpr std::size_t k_granule = 16;            // sizes are rounded up to this; also the alignment given
constexpr std::size_t k_largest = 512;           // larger components come from the general heap
constexpr std::size_t k_classes = k_largest / k_granule;
constexpr std::size_t k_slab_bytes = 64 * 1024;  // a slab of one class
constexpr std::size_t k_slab_align = 64;         // a cache line: a 64-byte component spans one line, not two

static_assert(k_granule >= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

class ComponentSlabs {
public:
    void* allocate(std::size_t size) {
        const std::size_t c = class_of(size);
        std::lock_guard lock(mutex_);
        SizeClass& sc = classes_[c];
        if (sc.free != nullptr) {
            FreeBlock* b = sc.free;
            sc.free = b->next;
            return b;
        }
        const std::size_t bytes = (c + 1) * k_granule;
        if (sc.next == nullptr || static_cast<std::size_t>(sc.end - sc.next) < bytes) {
            sc.next = static_cast<char*>(::operator new(k_slab_bytes, std::align_val_t{k_slab_align}));
            sc.end = sc.next + k_slab_bytes;
        }
        void* p = sc.next;
        sc.next += bytes;
        return p;
    }

    void release(void* p, std::size_t size) noexcept {
        std::lock_guard lock(mutex_);
        SizeClass& sc = classes_[class_of(size)];
        sc.free = ::new (p) FreeBlock{sc.free};
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct SizeClass {
        FreeBlock* free = nullptr;  // blocks given back, reused first
        char* next = nullptr;       // the unused rest of the newest slab
        char* end = nullptr;
    };
    static std::size_t class_of(std::size_t size) { return (size + k_granule - 1) / k_granule - 1; }

    std::mutex mutex_;  // components may be made on any thread (tests build worlds in parallel)
    std::array<SizeClass, k_classes> classes_{};
};

// Never destroyed: components of static objects may be released during exit.
ComponentSlabs& slabs() {
    static ComponentSlabs* s = new ComponentSlabs;
    return *s;
}

std::atomic<uint64_t> g_blocks_taken{0};

}  // namespace

uint64_t component_blocks_taken() { return g_blocks_taken.load(std::memory_order_relaxed); }

void* Component::operator new(std::size_t size) {
    if (size == 0 || size > k_largest) return ::operator new(size);
    g_blocks_taken.fetch_add(1, std::memory_order_relaxed);
    return slabs().allocate(size);
}

void Component::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    if (size == 0 || size > k_largest) {
        ::operator delete(p);
        return;
    }
    slabs().release(p, size);
}

#else

uint64_t component_blocks_taken() { return 0; }
void* Component::operator new(std::size_t size) { return ::operator new(size); }
void Component::operator delete(void* p, std::size_t /*size*/) noexcept { ::operator delete(p); }

#endif

}  // namespace platform

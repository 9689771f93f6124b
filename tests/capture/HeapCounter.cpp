// Replacement global operator new and delete that keep a count of live allocations.
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts blocks, not bytes. Atomic because allocations may come from more than one thread.
std::atomic<long long> gLive{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would pass for exhaustion here, so an empty request takes
    // one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++gLive;
    return p;
}

void Free(void* p) noexcept {
    // Deleting null is legal and was never counted; lowering the count for it would unbalance the
    // total.
    if (p != nullptr) {
        --gLive;
        std::free(p);
    }
}
} // namespace

long long LiveHeapAllocations() {
    return gLive.load();
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The function is noexcept, so a bad_alloc escaping from Allocate would end the program; it
    // becomes null instead.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}

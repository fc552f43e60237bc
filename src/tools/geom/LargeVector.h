#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace geom {

/// Allocator for the large temporary arrays of the mesh kernels (millions of
/// entries). Blocks of 2 MB and more are mapped directly and marked for
/// transparent huge pages: first touching a fresh 24 MB array then takes a
/// dozen page faults instead of six thousand, which on a million-triangle
/// scan costs more than the arithmetic. Smaller blocks use operator new.
template <typename T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) noexcept { }

    static constexpr std::size_t kMapped = std::size_t(2) << 20;

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kMapped)
            return static_cast<T*>(::operator new(bytes));
        // Mapped with 2 MB of slack, trimmed to a 2 MB-aligned range.
        const std::size_t span = rounded(bytes);
        void* raw = mmap(nullptr, span + kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kMapped - 1) & ~std::uintptr_t(kMapped - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (const std::size_t tail = start + span + kMapped - (aligned + span); tail > 0)
            munmap(reinterpret_cast<void*>(aligned + span), tail);
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kMapped)
            ::operator delete(block);
        else
            munmap(block, rounded(bytes));
    }

    static std::size_t rounded(std::size_t bytes) { return (bytes + kMapped - 1) & ~(kMapped - 1); }

    template <typename U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

/// A std::vector whose large blocks come from LargeAllocator.
template <typename T> using LargeVector = std::vector<T, LargeAllocator<T>>;

} // namespace geom

#pragma once

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define ORTIVEX_LARGE_PAGES 1
#endif

#include <vtkType.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace geom {

/// Allocator for the large temporary arrays of the mesh kernels (millions of
/// entries). Blocks of 1 MiB and more, which the program has the C library
/// map on their own anyway (application::keepLargeBuffersInTheirOwnMappings),
/// are mapped directly in whole 2 MB pages and marked for transparent huge
/// pages: first touching a fresh 24 MB array then takes a dozen page faults
/// instead of six thousand, which on a million-triangle scan costs more than
/// the arithmetic, and a list of a quarter of a million points (1-2 MB) one
/// in place of five hundred. Smaller blocks use operator new.
template <typename T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) noexcept { }

    static constexpr std::size_t kMapped = std::size_t(2) << 20;
    /// The smallest block mapped directly.
    static constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
#ifdef ORTIVEX_LARGE_PAGES
        if (bytes < kMappedFrom)
#endif
            return static_cast<T*>(::operator new(bytes));
#ifdef ORTIVEX_LARGE_PAGES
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
#endif
    }

    void deallocate(T* block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
#ifdef ORTIVEX_LARGE_PAGES
        if (bytes >= kMappedFrom) {
            munmap(block, rounded(bytes));
            return;
        }
#endif
        ::operator delete(block);
    }

    static std::size_t rounded(std::size_t bytes)
    {
        return (bytes + kMapped - 1) & ~(kMapped - 1);
    }

    template <typename U> bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

/// A std::vector whose large blocks come from LargeAllocator.
template <typename T> using LargeVector = std::vector<T, LargeAllocator<T>>;

/// LargeAllocator whose resize leaves the new elements unwritten: for lists a
/// parallel pass writes in full after growing them, where the zero fill of a
/// LargeVector would be a sequential pass of its own over fresh pages.
template <typename T> struct UnfilledAllocator : LargeAllocator<T> {
    UnfilledAllocator() = default;
    template <typename U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept { }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// A std::vector from UnfilledAllocator.
template <typename T> using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

/// A fixed-size array of plain values from LargeAllocator whose contents
/// start undefined: for buffers a parallel pass writes in full, where the
/// zero fill of a LargeVector would be a sequential pass of its own.
template <typename T> class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t count)
        : block(count > 0 ? LargeAllocator<T>().allocate(count) : nullptr)
        , count(count)
    {
    }
    ~LargeBuffer() { release(); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept
        : block(std::exchange(other.block, nullptr))
        , count(std::exchange(other.count, 0))
    {
    }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            block = std::exchange(other.block, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }

    T* data() { return block; }
    const T* data() const { return block; }
    T& operator[](std::size_t i) { return block[i]; }
    const T& operator[](std::size_t i) const { return block[i]; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T* begin() { return block; }
    T* end() { return block + count; }
    const T* begin() const { return block; }
    const T* end() const { return block + count; }

private:
    void release()
    {
        if (block)
            LargeAllocator<T>().deallocate(block, count);
    }

    T* block = nullptr;
    std::size_t count = 0;
};

/// A fixed-size array of plain values whose contents start undefined, for
/// the scratch lists a call fills and frees before it returns: up to
/// kHeapReused bytes on the C library's heap, which hands a freed block of
/// that size back to the next call without page faults (the first write to
/// each page of a fresh mapping holds up every thread writing there until
/// the kernel has cleared it); larger blocks, which the heap maps afresh
/// each time anyway, in a LargeBuffer's huge pages.
template <typename T> class ScratchBuffer {
public:
    /// The largest block the C library keeps on its heap once freed: the
    /// program has it map every block of 1 MiB or more on its own
    /// (application::keepLargeBuffersInTheirOwnMappings), so a larger block
    /// on the heap came back as fresh pages, one fault for each 4 KiB.
    static constexpr std::size_t kHeapReused = std::size_t(1) << 20;

    ScratchBuffer() = default;
    ScratchBuffer(ScratchBuffer&& other) noexcept
        : heap(std::move(other.heap))
        , mapped(std::move(other.mapped))
        , count_(std::exchange(other.count_, 0))
    {
    }
    ScratchBuffer& operator=(ScratchBuffer&& other) noexcept
    {
        heap = std::move(other.heap);
        mapped = std::move(other.mapped);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }
    explicit ScratchBuffer(std::size_t count)
    {
        if (count * sizeof(T) <= kHeapReused)
            heap.reset(new T[count]);
        else
            mapped = LargeBuffer<T>(count);
        count_ = count;
    }

    T* data() { return heap ? heap.get() : mapped.data(); }
    const T* data() const { return heap ? heap.get() : mapped.data(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return count_; }

private:
    std::unique_ptr<T[]> heap;
    LargeBuffer<T> mapped;
    std::size_t count_ = 0;
};

/// Gives a VTK array of plain values (vtkTypeInt64Array, vtkFloatArray, ...)
/// room for `values` entries, marked for huge pages like LargeAllocator's
/// blocks and released by the array with free(). Contents are undefined.
template <typename Array> void allocateLargeArray(Array* array, std::size_t values)
{
    using Value = typename Array::ValueType;
    const std::size_t bytes = std::max<std::size_t>(values, 1) * sizeof(Value);
#ifdef ORTIVEX_LARGE_PAGES
    const bool small = bytes < LargeAllocator<Value>::kMappedFrom;
#else
    const bool small = true;
#endif
    if (small) {
        array->SetNumberOfValues(static_cast<vtkIdType>(values));
        return;
    }
    const std::size_t span = LargeAllocator<Value>::rounded(bytes);
    void* block = std::aligned_alloc(LargeAllocator<Value>::kMapped, span);
    if (!block)
        throw std::bad_alloc();
#if defined(ORTIVEX_LARGE_PAGES) && defined(MADV_HUGEPAGE)
    madvise(block, span, MADV_HUGEPAGE);
#endif
    array->SetArray(
        static_cast<Value*>(block), static_cast<vtkIdType>(values), 0, Array::VTK_DATA_ARRAY_FREE);
}

} // namespace geom

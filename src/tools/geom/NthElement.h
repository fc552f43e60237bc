#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace geom {

namespace nth_element_detail {

template <typename T, typename Key> void moveMedianToFirst(T* result, T* a, T* b, T* c, Key key)
{
    if (key(*a) < key(*b)) {
        if (key(*b) < key(*c))
            std::swap(*result, *b);
        else if (key(*a) < key(*c))
            std::swap(*result, *c);
        else
            std::swap(*result, *a);
    } else if (key(*a) < key(*c))
        std::swap(*result, *a);
    else if (key(*b) < key(*c))
        std::swap(*result, *c);
    else
        std::swap(*result, *b);
}

/// How many elements the partition sorts out at a time at each end.
constexpr int kPartitionBlock = 32;

/// Ranges of more elements than this are partitioned by the scans alone: a
/// scan-like surface numbers its triangles along it, and over a range that
/// large (the upper levels of a tree) their order along an axis is mostly
/// the order they come in, which the scans' branches learn. On the upper
/// levels of a tree over a scan-like limb the blocks took up to a quarter
/// longer, on the lower ones (a few hundred to a few thousand triangles)
/// 30-40 percent less time.
constexpr std::ptrdiff_t kBlockedUpTo = 8192;

/// Hoare's unguarded partition of [first, last) around `pivot` (the key of
/// the element before `first`): its left scan stops at each element not
/// below the pivot, its right scan at each not above it, the k-th of the
/// one swapped with the k-th of the other until the scans cross. Those
/// stops are the elements' own verdicts in the order the scans meet them,
/// so they are listed a block at a time from both ends and paired off as
/// the scans pair them; the last two blocks' worth, where the scans meet,
/// are left to the scans themselves, started after the last pair swapped.
template <typename T, typename Key, typename Value>
T* unguardedPartition(T* first, T* last, Value pivot, Key key)
{
    constexpr int kBlock = kPartitionBlock;
    std::uint8_t leftStop[kBlock];
    std::uint8_t rightStop[kBlock];
    int leftCount = 0, leftNext = 0, rightCount = 0, rightNext = 0;
    T* left = first; // the next block from the left
    T* right = last; // the next block from the right ends here
    T* pairedLeft = nullptr;
    T* pairedRight = nullptr;
    while (last - first <= kBlockedUpTo && right - left >= 2 * kBlock) {
        if (leftCount == 0) {
            leftNext = 0;
            for (int i = 0; i < kBlock; ++i) {
                leftStop[leftCount] = static_cast<std::uint8_t>(i);
                leftCount += !(key(left[i]) < pivot);
            }
        }
        if (rightCount == 0) {
            rightNext = 0;
            for (int i = 0; i < kBlock; ++i) {
                rightStop[rightCount] = static_cast<std::uint8_t>(i);
                rightCount += !(pivot < key(right[-1 - i]));
            }
        }
        const int pairs = std::min(leftCount, rightCount);
        for (int k = 0; k < pairs; ++k)
            std::swap(left[leftStop[leftNext + k]], right[-1 - rightStop[rightNext + k]]);
        if (pairs > 0) {
            pairedLeft = left + leftStop[leftNext + pairs - 1];
            pairedRight = right - 1 - rightStop[rightNext + pairs - 1];
        }
        leftCount -= pairs;
        rightCount -= pairs;
        leftNext += pairs;
        rightNext += pairs;
        if (leftCount == 0)
            left += kBlock;
        if (rightCount == 0)
            right -= kBlock;
    }
    // Between the last pair swapped nothing has moved: the scans go on from it.
    T* i = pairedLeft ? pairedLeft + 1 : first;
    T* j = pairedLeft ? pairedRight : last;
    while (true) {
        while (key(*i) < pivot)
            ++i;
        --j;
        while (pivot < key(*j))
            --j;
        if (!(i < j))
            return i;
        std::swap(*i, *j);
        ++i;
    }
}

template <typename T, typename Key> void insertionSort(T* first, T* last, Key key)
{
    if (first == last)
        return;
    for (T* i = first + 1; i != last; ++i) {
        T value = *i;
        if (key(value) < key(*first)) {
            std::move_backward(first, i, i + 1);
            *first = value;
        } else {
            T* hole = i;
            for (T* next = i - 1; key(value) < key(*next); --next) {
                *hole = *next;
                hole = next;
            }
            *hole = value;
        }
    }
}

/// The heap selection: [first, middle) made a heap with its largest first,
/// and each later element below that largest swapped in for it (the GNU
/// library's public heap operations, which its selection uses).
template <typename T, typename Key> void heapSelect(T* first, T* middle, T* last, Key key)
{
    const auto less = [&key](const T& a, const T& b) { return key(a) < key(b); };
    std::make_heap(first, middle, less);
    for (T* i = middle; i < last; ++i)
        if (key(*i) < key(*first)) {
            // The element at `i` sifted in where the largest was, the largest
            // moved to `i`, by way of the heap's end.
            if (i == middle) {
                std::pop_heap(first, middle + 1, less);
                continue;
            }
            const T kept = *middle;
            *middle = *i;
            std::pop_heap(first, middle + 1, less);
            *i = *middle;
            *middle = kept;
        }
}

} // namespace nth_element_detail

/// std::nth_element(first, nth, last) ordered by `key` (a.key < b.key), with
/// the very moves the GNU library's makes: its introselect (the median of
/// the range's second, middle and last element moved to its front, Hoare's
/// partition around it, the side holding `nth` taken on; below four
/// elements an insertion sort; past 2 log2(n) rounds a heap selection).
/// Trees built by splitting at medians keep the order of their triangles,
/// to the element, where that library's selection made it before; only the
/// partition is faster: it sorts out a block of elements at a time without
/// a branch on each comparison (which is mispredicted half the time), then
/// swaps the same pairs Hoare's scans swap, in the same order.
template <typename T, typename Key>
void nthElementByKey(T* first, T* nth, T* last, Key key)
{
    namespace d = nth_element_detail;
    if (first == last || nth == last)
        return;
    std::ptrdiff_t depth = 2 * (std::bit_width(static_cast<std::size_t>(last - first)) - 1);
    while (last - first > 3) {
        if (depth == 0) {
            d::heapSelect(first, nth + 1, last, key);
            std::swap(*first, *nth);
            return;
        }
        --depth;
        // The median of three moved to the front, as the pivot.
        T* const mid = first + (last - first) / 2;
        d::moveMedianToFirst(first, first + 1, mid, last - 1, key);
        T* const cut = d::unguardedPartition(first + 1, last, key(*first), key);
        if (cut <= nth)
            first = cut;
        else
            last = cut;
    }
    d::insertionSort(first, last, key);
}

} // namespace geom

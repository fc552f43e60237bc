#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace geom {

/// The first 64-byte boundary at or after `p`: a filing buffer given
/// LineFiling<Entry>::kPerLine entries of slack starts its entries there.
template <typename Entry> Entry* lineAligned(Entry* p)
{
    return reinterpret_cast<Entry*>((reinterpret_cast<std::uintptr_t>(p) + 63) & ~std::uintptr_t(63));
}

/// Writes what one task files into a few streams of rising indices (a block
/// of items filing its entries range by range into its own stretches of a
/// buffer) a cache line at a time, past the cache where the processor can:
/// a line written whole need not be read from memory first, which a plain
/// store to a line not in the cache does, one line per stream being held in
/// the meantime. Entries on lines a stretch shares with another are stored
/// as usual. The buffer must start on a 64-byte boundary (lineAligned); the
/// entries are all in place once the filing is destroyed. One task's.
template <typename Entry> class LineFiling {
public:
    static_assert(std::is_trivially_copyable_v<Entry> && 64 % sizeof(Entry) == 0);
    static constexpr std::size_t kPerLine = 64 / sizeof(Entry);

    LineFiling(Entry* filed, std::size_t streams)
        : filed_(filed)
        , lines_(streams)
    {
    }
    LineFiling(const LineFiling&) = delete;
    LineFiling& operator=(const LineFiling&) = delete;
    ~LineFiling()
    {
#if defined(__SSE2__)
        _mm_sfence(); // the streamed lines are seen before whatever follows the task
#endif
    }

    /// Files `entry` at index `at` of stream `stream`, whose stretch is
    /// [first, last); a stream's entries come in rising index order.
    void put(std::size_t stream, std::size_t at, std::size_t first, std::size_t last, const Entry& entry)
    {
        const std::size_t line = at - at % kPerLine;
        if (line < first || line + kPerLine > last) {
            filed_[at] = entry;
            return;
        }
        Line& held = lines_[stream];
        held.entries[at % kPerLine] = entry;
        if (at % kPerLine == kPerLine - 1)
            write(filed_ + line, held);
    }

private:
    struct alignas(64) Line {
        Entry entries[kPerLine];
    };

    static void write(Entry* to, const Line& line)
    {
#if defined(__SSE2__)
        auto* out = reinterpret_cast<__m128i*>(to);
        const auto* in = reinterpret_cast<const __m128i*>(line.entries);
        for (int k = 0; k < 4; ++k)
            _mm_stream_si128(out + k, _mm_load_si128(in + k));
#else
        std::memcpy(to, line.entries, sizeof line.entries);
#endif
    }

    Entry* filed_;
    std::vector<Line> lines_;
};

} // namespace geom

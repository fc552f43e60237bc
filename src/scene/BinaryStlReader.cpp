#include "scene/BinaryStlReader.h"

#include "scene/MeshFileChecks.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace meshio {

namespace {

constexpr std::size_t kHeaderBytes = 84;
constexpr std::size_t kRecordBytes = 50;
/// At most 2^kShardBits shards, each of about kShardCorners corners or more.
constexpr int kShardBits = 6;
constexpr std::size_t kShardCorners = std::size_t(1) << 15;
/// Facets per block of the parallel passes.
constexpr std::size_t kBlockFacets = std::size_t(1) << 13;
/// Facets per read of a file: 50 KB, a buffer that stays on the heap and in
/// the core's cache from one read to the next.
constexpr std::size_t kChunkFacets = 1024;
/// Marks an entry of the first-corner list that belongs to a corner first at
/// its position: it holds the corner's place among the shards' corners, then
/// its point's id.
constexpr std::uint32_t kPointId = 0x80000000u;

/// The facet records, read a chunk at a time: straight from memory, or from an
/// open file with positioned reads. Reading a file in small chunks from
/// several threads costs a tenth of mapping it: a fresh mapping is set up and
/// torn down page by page on one thread.
class Records {
public:
    explicit Records(const unsigned char* bytes) : bytes_(bytes) {}
    explicit Records(const StlFile& file) : file_(&file) {}

    /// Calls visit(records, firstFacet, count) over facets [begin, end) in
    /// order, a chunk at a time; false when the file could not be read whole.
    template <class Visit> bool each(std::size_t begin, std::size_t end, Visit&& visit) const
    {
        if (bytes_) {
            visit(bytes_ + kHeaderBytes + kRecordBytes * begin, begin, end - begin);
            return true;
        }
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kChunkFacets * kRecordBytes);
        for (std::size_t at = begin; at < end; at += kChunkFacets) {
            const std::size_t count = std::min(kChunkFacets, end - at);
            if (!file_->readAt(buffer.get(), count * kRecordBytes, kHeaderBytes + kRecordBytes * at))
                return false;
            visit(buffer.get(), at, count);
        }
        return true;
    }

private:
    const unsigned char* bytes_ = nullptr;
    const StlFile* file_ = nullptr;
};

/// Corner k (0..2) of record r of a chunk.
void cornerOf(const unsigned char* records, std::size_t r, int k, float p[3])
{
    std::memcpy(p, records + kRecordBytes * r + 12 + 12 * k, 3 * sizeof(float));
}

/// Equal by value, as vtkSTLReader's point merging compares (so -0 == +0).
bool samePosition(const float p[3], const float q[3])
{
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

std::uint64_t positionHash(const float p[3])
{
    std::uint64_t h = 0;
    for (int k = 0; k < 3; ++k) {
        std::uint32_t bits = 0;
        const float v = p[k] + 0.0f; // -0 hashes as +0
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
    }
    return h ^ (h >> 31);
}

/// The shard bits for `n` corners: a shard's table and corners stay within
/// the core's own cache, and no more shards than that, whose streams of
/// corners the filing pass would write at once.
int shardBitsFor(std::size_t n)
{
    int bits = 1;
    while (bits < kShardBits && (n >> bits) > kShardCorners)
        ++bits;
    return bits;
}

/// A corner filed in its shard with its position.
struct ShardCorner {
    float p[3];
    std::uint32_t corner;
};

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

/// The corners merged as vtkSTLReader merges them. For every corner, the
/// index of the first corner with equal coordinates (smaller than its own),
/// or for that first corner itself its place in `order`, marked kPointId;
/// and per block of facets, how many corners come first at their position.
struct MergedCorners {
    std::unique_ptr<ShardCorner[], FreeBlock> order; // the corners by shard, each shard in file order (malloc'd)
    std::unique_ptr<std::uint32_t[]> first;
    std::vector<std::size_t> newPoints; // per block
    bool ok = false; // false when the file could not be read, or with requireFinite a coordinate is not finite
};

/// Corners are spread over shards by hash; each shard has its own
/// open-addressing table and visits its corners in file order, so shards run
/// in parallel.
MergedCorners mergeCorners(const Records& records, std::size_t facets, bool requireFinite)
{
    MergedCorners merged;
    const std::size_t n = 3 * facets;
    const int bits = shardBitsFor(n);
    const std::size_t shards = std::size_t(1) << bits;
    const auto shardOf = [bits](std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - bits)); };
    const std::size_t blocks = (facets + kBlockFacets - 1) / kBlockFacets;
    const auto blockEnd = [&](std::size_t b) { return std::min(facets, (b + 1) * kBlockFacets); };
    // Per block and shard counts, so the shard lists fill in parallel and in
    // order; each corner's shard is kept for the pass that files it.
    std::vector<std::uint32_t> counts(blocks * shards, 0);
    const auto shardOfCorner = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    std::atomic<bool> usable {true};
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        bool finite = true;
        const bool read = records.each(b * kBlockFacets, blockEnd(b), [&](const unsigned char* r, std::size_t f0, std::size_t count) {
            for (std::size_t f = 0; f < count; ++f)
                for (int k = 0; k < 3; ++k) {
                    float p[3];
                    cornerOf(r, f, k, p);
                    finite = finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
                    const auto shard = static_cast<std::uint8_t>(shardOf(positionHash(p)));
                    shardOfCorner[3 * (f0 + f) + std::size_t(k)] = shard;
                    ++counts[b * shards + shard];
                }
        });
        if (!read || (requireFinite && !finite))
            usable.store(false, std::memory_order_relaxed);
    });
    if (!usable.load())
        return merged;
    std::vector<std::size_t> shardStart(shards + 1, 0);
    std::vector<std::size_t> cursor(blocks * shards);
    for (std::size_t s = 0; s < shards; ++s) {
        std::size_t at = shardStart[s];
        for (std::size_t b = 0; b < blocks; ++b) {
            cursor[b * shards + s] = at;
            at += counts[b * shards + s];
        }
        shardStart[s + 1] = at;
    }
    // Each shard's corners are copied out with their positions, so its table
    // compares within a few hundred kilobytes instead of all over the file.
    merged.order.reset(static_cast<ShardCorner*>(std::malloc(std::max<std::size_t>(n, 1) * sizeof(ShardCorner))));
    if (!merged.order)
        throw std::bad_alloc();
    ShardCorner* order = merged.order.get();
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        const bool read = records.each(b * kBlockFacets, blockEnd(b), [&](const unsigned char* r, std::size_t f0, std::size_t count) {
            for (std::size_t f = 0; f < count; ++f)
                for (int k = 0; k < 3; ++k) {
                    // Written field by field into its slot: a corner put together on
                    // the stack and copied as a whole is read back wider than it was
                    // written, which stalls every copy.
                    const std::size_t i = 3 * (f0 + f) + std::size_t(k);
                    float p[3];
                    cornerOf(r, f, k, p);
                    ShardCorner& c = order[cursor[b * shards + shardOfCorner[i]]++];
                    c.p[0] = p[0];
                    c.p[1] = p[1];
                    c.p[2] = p[2];
                    c.corner = static_cast<std::uint32_t>(i);
                }
        });
        if (!read)
            usable.store(false, std::memory_order_relaxed);
    });
    if (!usable.load())
        return merged;
    merged.first = std::make_unique_for_overwrite<std::uint32_t[]>(n);
    std::vector<std::uint32_t> newIn(shards * blocks, 0); // per shard, the corners of each block that come first
    tbb::parallel_for(std::size_t(0), shards, [&](std::size_t s) {
        // The table holds a shard's distinct positions, by place in `order`
        // of their first corner. A scan's point is the corner of about six
        // facets, so it starts at half the shard's corners and doubles
        // whenever it is half full.
        constexpr std::uint32_t empty = 0xffffffffu;
        std::size_t capacity = 64;
        while (capacity < (shardStart[s + 1] - shardStart[s]) / 2)
            capacity *= 2;
        std::vector<std::uint32_t> table(capacity, empty);
        std::size_t filled = 0;
        const auto slotOf = [&](const float p[3]) {
            std::size_t slot = positionHash(p) & (capacity - 1);
            while (table[slot] != empty && !samePosition(order[table[slot]].p, p))
                slot = (slot + 1) & (capacity - 1);
            return slot;
        };
        std::uint32_t* newOfShard = newIn.data() + s * blocks;
        for (std::size_t j = shardStart[s]; j < shardStart[s + 1]; ++j) {
            const ShardCorner& c = order[j];
            std::size_t slot = slotOf(c.p);
            if (table[slot] == empty) {
                if (2 * (filled + 1) > capacity) {
                    std::vector<std::uint32_t> old(2 * capacity, empty);
                    old.swap(table);
                    capacity *= 2;
                    for (const std::uint32_t entry : old)
                        if (entry != empty)
                            table[slotOf(order[entry].p)] = entry;
                    slot = slotOf(c.p);
                }
                table[slot] = static_cast<std::uint32_t>(j);
                ++filled;
                ++newOfShard[c.corner / (3 * kBlockFacets)];
                merged.first[c.corner] = static_cast<std::uint32_t>(j) | kPointId;
            } else {
                merged.first[c.corner] = order[table[slot]].corner;
            }
        }
    });
    merged.newPoints.assign(blocks, 0);
    for (std::size_t s = 0; s < shards; ++s)
        for (std::size_t b = 0; b < blocks; ++b)
            merged.newPoints[b] += newIn[s * blocks + b];
    merged.ok = true;
    return merged;
}

/// The mesh of `facets` records; null when the records could not be read, or
/// with `requireFinite` when a coordinate is not finite.
vtkSmartPointer<vtkPolyData> parseRecords(const Records& records, std::size_t facets, bool requireFinite)
{
    const std::size_t n = 3 * facets;
    if (n >= kPointId)
        return nullptr; // ids and the mark share 32 bits
    MergedCorners merged = mergeCorners(records, facets, requireFinite);
    if (!merged.ok)
        return nullptr;
    std::uint32_t* first = merged.first.get();
    const std::size_t blocks = merged.newPoints.size();
    const auto blockEnd = [&](std::size_t b) { return std::min(facets, (b + 1) * kBlockFacets); };

    // Points are numbered in order of first use, as the merging reader
    // numbers them: a corner that comes first at its position takes the next
    // id, which its entry holds from then on, and gives the point the
    // coordinates filed with it. Each block also counts its facets whose
    // corners stay distinct.
    std::vector<std::size_t> pointStart(blocks + 1, 0);
    for (std::size_t b = 0; b < blocks; ++b)
        pointStart[b + 1] = pointStart[b] + merged.newPoints[b];
    const std::size_t pointCount = pointStart[blocks];
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(pointCount));
    float* xyz = coordinates->GetPointer(0);
    const ShardCorner* order = merged.order.get();
    std::vector<std::size_t> cellStart(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t id = pointStart[b];
        std::size_t kept = 0;
        for (std::size_t f = b * kBlockFacets; f < blockEnd(b); ++f) {
            std::size_t root[3];
            for (int k = 0; k < 3; ++k) {
                const std::size_t i = 3 * f + std::size_t(k);
                const std::uint32_t v = first[i];
                if (!(v & kPointId)) {
                    root[k] = v;
                    continue;
                }
                root[k] = i;
                const float* p = order[v & ~kPointId].p;
                xyz[3 * id] = p[0];
                xyz[3 * id + 1] = p[1];
                xyz[3 * id + 2] = p[2];
                first[i] = static_cast<std::uint32_t>(id) | kPointId;
                ++id;
            }
            kept += root[0] != root[1] && root[0] != root[2] && root[1] != root[2] ? 1 : 0;
        }
        cellStart[b + 1] = kept;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        cellStart[b + 1] += cellStart[b];

    // Triangles of the facets whose corners stay distinct, in facet order.
    // Their connectivity (24 bytes a triangle) takes the place of the filed
    // corners (48 bytes a facet), which are read no more: a fresh block would
    // be faulted in page by page once again. The rest is handed back.
    const std::size_t cells = cellStart[blocks];
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    offsets->SetNumberOfValues(static_cast<vtkIdType>(cells + 1));
    static_assert(3 * sizeof(vtkTypeInt64) <= 3 * sizeof(ShardCorner));
    void* block = merged.order.release();
    if (void* shrunk = std::realloc(block, std::max<std::size_t>(3 * cells, 1) * sizeof(vtkTypeInt64)))
        block = shrunk;
    connectivity->SetArray(static_cast<vtkTypeInt64*>(block), static_cast<vtkIdType>(3 * cells), 0,
        vtkTypeInt64Array::VTK_DATA_ARRAY_FREE);
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    const auto pointOf = [first](std::size_t i) {
        const std::uint32_t v = first[i];
        return (v & kPointId) ? v & ~kPointId : first[v] & ~kPointId;
    };
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t cell = cellStart[b];
        for (std::size_t f = b * kBlockFacets; f < blockEnd(b); ++f) {
            const std::uint32_t p0 = pointOf(3 * f), p1 = pointOf(3 * f + 1), p2 = pointOf(3 * f + 2);
            if (p0 == p1 || p0 == p2 || p1 == p2)
                continue; // collapsed by the merge
            c[3 * cell] = p0;
            c[3 * cell + 1] = p1;
            c[3 * cell + 2] = p2;
            o[cell] = static_cast<vtkTypeInt64>(3 * cell);
            ++cell;
        }
    });
    o[cells] = static_cast<vtkTypeInt64>(3 * cells);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// The facet count of `size` bytes of binary STL, or -1 for a size that is no
/// whole number of records.
std::int64_t wholeRecords(std::size_t size)
{
    if (size < kHeaderBytes || (size - kHeaderBytes) % kRecordBytes != 0)
        return -1;
    return std::int64_t((size - kHeaderBytes) / kRecordBytes);
}

} // namespace

vtkSmartPointer<vtkPolyData> readBinaryStl(const StlFile& file)
{
    if (!file.opened() || file.text())
        return nullptr;
    const std::int64_t facets = wholeRecords(file.size());
    if (facets < 0)
        return nullptr;
    return parseRecords(Records(file), std::size_t(facets), true);
}

vtkSmartPointer<vtkPolyData> readBinaryStl(const std::string& path)
{
    return readBinaryStl(StlFile(path));
}

vtkSmartPointer<vtkPolyData> readBinaryStlBytes(const unsigned char* data, std::size_t size)
{
    const std::int64_t facets = data ? wholeRecords(size) : -1;
    if (facets < 0)
        return nullptr;
    return parseRecords(Records(data), std::size_t(facets), false);
}

} // namespace meshio

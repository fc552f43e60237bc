#include "scene/BinaryStlReader.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>
#include <vtksys/SystemTools.hxx>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace meshio {

namespace {

constexpr std::size_t kHeaderBytes = 84;
constexpr std::size_t kRecordBytes = 50;
/// At most 2^kShardBits shards, each of about kShardCorners corners or more.
constexpr int kShardBits = 6;
constexpr std::size_t kShardCorners = std::size_t(1) << 15;
constexpr std::size_t kBlock = 1 << 15;

/// A read-only mapping of a whole file, pages loaded up front.
class MappedFile {
public:
    explicit MappedFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
#ifdef MAP_POPULATE
            constexpr int flags = MAP_PRIVATE | MAP_POPULATE; // one fault-in pass instead of one per page
#else
            constexpr int flags = MAP_PRIVATE;
#endif
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, flags, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const unsigned char*>(data);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_)
            ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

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

/// The facet corners of the file: corner i is the i % 3-th vertex of facet i / 3.
class Corners {
public:
    explicit Corners(const unsigned char* bytes) : bytes_(bytes) {}

    void get(std::size_t i, float p[3]) const
    {
        std::memcpy(p, bytes_ + kHeaderBytes + kRecordBytes * (i / 3) + 12 + 12 * (i % 3), 3 * sizeof(float));
    }

private:
    const unsigned char* bytes_;
};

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

/// For every corner, the index of the first corner with equal coordinates (at
/// most its own index). Corners are spread over shards by hash; each shard
/// has its own open-addressing table and visits its corners in file order, so
/// shards run in parallel. With `requireFinite`, empty when a coordinate is
/// not finite (checked in the same pass that first reads the corners).
std::vector<std::uint32_t> firstEqualCorner(const Corners& corners, std::size_t n, bool requireFinite)
{
    const int bits = shardBitsFor(n);
    const std::size_t shards = std::size_t(1) << bits;
    const auto shardOf = [bits](std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - bits)); };
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    // Per block and shard counts, so the shard lists fill in parallel and in
    // order; each corner's shard is kept for the pass that files it.
    std::vector<std::uint32_t> counts(blocks * shards, 0);
    const auto shardOfCorner = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    std::atomic<bool> finite {true};
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        bool ok = true;
        for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) {
            float p[3];
            corners.get(i, p);
            ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            const auto shard = static_cast<std::uint8_t>(shardOf(positionHash(p)));
            shardOfCorner[i] = shard;
            ++counts[b * shards + shard];
        }
        if (!ok)
            finite.store(false, std::memory_order_relaxed);
    });
    if (requireFinite && !finite.load())
        return {};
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
    struct ShardCorner {
        float p[3];
        std::uint32_t corner;
    };
    const auto order = std::make_unique_for_overwrite<ShardCorner[]>(n);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) {
            // Written field by field into its slot: a corner put together on
            // the stack and copied as a whole is read back wider than it was
            // written, which stalls every copy.
            float p[3];
            corners.get(i, p);
            ShardCorner& c = order[cursor[b * shards + shardOfCorner[i]]++];
            c.p[0] = p[0];
            c.p[1] = p[1];
            c.p[2] = p[2];
            c.corner = static_cast<std::uint32_t>(i);
        }
    });
    std::vector<std::uint32_t> first(n);
    tbb::parallel_for(std::size_t(0), shards, [&](std::size_t s) {
        const std::size_t count = shardStart[s + 1] - shardStart[s];
        std::size_t capacity = 16;
        while (capacity < 2 * count)
            capacity *= 2;
        constexpr std::uint32_t empty = 0xffffffffu;
        std::vector<std::uint32_t> table(capacity, empty); // the first corner of a position, by place in `order`
        for (std::size_t j = shardStart[s]; j < shardStart[s + 1]; ++j) {
            const ShardCorner& c = order[j];
            std::size_t slot = positionHash(c.p) & (capacity - 1);
            while (table[slot] != empty && !samePosition(order[table[slot]].p, c.p))
                slot = (slot + 1) & (capacity - 1);
            if (table[slot] == empty)
                table[slot] = static_cast<std::uint32_t>(j);
            first[c.corner] = order[table[slot]].corner;
        }
    });
    return first;
}

/// Triangles of the facets whose corners stay distinct, in facet order.
vtkSmartPointer<vtkCellArray> facetTriangles(const std::vector<std::uint32_t>& pointOf, std::size_t facets)
{
    const std::size_t blocks = (facets + kBlock - 1) / kBlock;
    auto kept = [&](std::size_t f) {
        const std::uint32_t a = pointOf[3 * f], b = pointOf[3 * f + 1], c = pointOf[3 * f + 2];
        return a != b && a != c && b != c;
    };
    std::vector<std::size_t> start(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        for (std::size_t f = b * kBlock; f < std::min(facets, (b + 1) * kBlock); ++f)
            start[b + 1] += kept(f) ? 1 : 0;
    });
    for (std::size_t b = 1; b <= blocks; ++b)
        start[b] += start[b - 1];
    const std::size_t cells = start[blocks];
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    offsets->SetNumberOfValues(static_cast<vtkIdType>(cells + 1));
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(3 * cells));
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t cell = start[b];
        for (std::size_t f = b * kBlock; f < std::min(facets, (b + 1) * kBlock); ++f) {
            if (!kept(f))
                continue; // collapsed by the merge
            for (int k = 0; k < 3; ++k)
                c[3 * cell + k] = pointOf[3 * f + k];
            o[cell] = static_cast<vtkTypeInt64>(3 * cell);
            ++cell;
        }
    });
    o[cells] = static_cast<vtkTypeInt64>(3 * cells);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    return polys;
}

} // namespace

namespace {

/// The mesh of the facet records at `data`; null for a size that is no whole
/// number of records, or with `requireFinite` when a coordinate is not finite.
vtkSmartPointer<vtkPolyData> parseBinaryStl(const unsigned char* data, std::size_t size, bool requireFinite)
{
    if (!data || size < kHeaderBytes || (size - kHeaderBytes) % kRecordBytes != 0)
        return nullptr;
    const std::size_t facets = (size - kHeaderBytes) / kRecordBytes;
    const std::size_t n = 3 * facets;
    if (n >= 0xffffffffu)
        return nullptr;
    const Corners corners(data);

    // Point ids in order of first use, as the merging reader numbers them;
    // the list of first corners turns into that numbering in place.
    std::vector<std::uint32_t> pointOf = firstEqualCorner(corners, n, requireFinite);
    if (pointOf.size() != n)
        return nullptr; // a coordinate that is not finite
    std::uint32_t pointCount = 0;
    std::vector<std::uint32_t> firstCornerOf;
    firstCornerOf.reserve(n / 5);
    for (std::size_t i = 0; i < n; ++i) {
        if (pointOf[i] == i) {
            firstCornerOf.push_back(static_cast<std::uint32_t>(i));
            pointOf[i] = pointCount++;
        } else {
            pointOf[i] = pointOf[pointOf[i]];
        }
    }

    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(pointCount);
    float* xyz = coordinates->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pointCount, kBlock), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p)
            corners.get(firstCornerOf[p], xyz + 3 * p);
    });

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(facetTriangles(pointOf, facets));
    return mesh;
}

} // namespace

vtkSmartPointer<vtkPolyData> readBinaryStl(const std::string& path)
{
    if (vtksys::SystemTools::DetectFileType(path.c_str()) != vtksys::SystemTools::FileTypeBinary)
        return nullptr;
    const MappedFile file(path);
    return parseBinaryStl(file.data(), file.size(), true);
}

vtkSmartPointer<vtkPolyData> readBinaryStlBytes(const unsigned char* data, std::size_t size)
{
    return parseBinaryStl(data, size, false);
}

} // namespace meshio

#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mesh {

/// A static spatial binning of triangle bounding boxes for overlap queries
/// (candidate search of the self-intersection test).
///
/// The bins are cubes sized so that an occupied bin holds about
/// `trianglesPerBin` triangles on average, judged from the triangles' total
/// area (a scan is a surface, so bins sized by volume would hold far more
/// near the surface). Each triangle is entered in every bin its box overlaps;
/// the entries are sorted by bin, so the structure is built once and then
/// read concurrently by any number of threads.
class TriangleBins {
public:
    using Box = std::array<double, 6>; ///< x min, x max, y min, y max, z min, z max

    /// `boxes[i]` is triangle i's box; triangles with `binned[i]` false are
    /// left out. `areaSum` (mm², ≥ 0) is the triangles' total area.
    TriangleBins(const std::vector<Box>& boxes, const std::vector<char>& binned, double areaSum,
                 int trianglesPerBin = 16);

    /// Replaces `out` with the ids (ascending, unique) of the triangles entered
    /// in a bin that `box` overlaps: every triangle whose box overlaps `box`
    /// is among them, and a few more.
    void query(const Box& box, std::vector<std::uint32_t>& out) const;

private:
    void binRange(const Box& box, int lo[3], int hi[3]) const;
    std::uint64_t key(int i, int j, int k) const;

    double m_origin[3] = {0, 0, 0};
    double m_binSize = 1.0;
    int m_dims[3] = {1, 1, 1};
    std::vector<std::uint64_t> m_keys;  ///< sorted bin keys of the entries
    std::vector<std::uint32_t> m_ids;   ///< triangle id of each entry
};

} // namespace mesh

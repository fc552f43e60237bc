#pragma once

#include <array>
#include <cstdint>
#include <vector>

/// The product check's wall measure: where a closed solid is thinner than a
/// minimum wall, read at the wall's scale rather than at a single face's.
namespace mesh {

struct ThinWallReading {
    std::int64_t thinFaces = 0; ///< faces whose patch of the wall is thinner than the minimum
    double thinnestMm = -1.0; ///< thinnest patch, mm (the median wall over it); -1 when none
    bool placed = false; ///< `place` is the centre of the thinnest patch's face
    std::array<double, 3> place {0.0, 0.0, 0.0};
};

/// Thin places of the closed, outward-oriented surface given by `triangles`
/// (corner indices into `positions`, mm), faces with `flat` set left out;
/// faces with `unjudged` set (thin by design) bound the wall as any other
/// but are never read thin themselves.
/// Three steps, the last two only where the first found something:
/// 1. From each face's centre a segment of length `minimumMm` runs inward
///    along its own normal; a face it leaves the solid through that shares
///    no corner with it and is turned more than 135 degrees from it marks a
///    candidate (a rim's or edge's wedge of faces looks sideways and does
///    not count).
/// 2. A candidate is measured again along its normal averaged over half the
///    minimum (area-weighted; the whole sum where the faces around are one
///    sheet, whose folds it cancels, else the faces turned the face's way).
///    The segment runs on through the surface, leaving and entering the
///    solid; the far side of the wall is where it has left and stays out
///    for a quarter of the minimum, through a face turned more than 135
///    degrees from it. A scan's noise tilts single faces and folds them over
///    their neighbours; a segment passing such a fold re-enters the solid at
///    once.
/// 3. A face is thin when the faces within `minimumMm` of its centre that
///    read thin in step 2 cover at least a disc of the minimum's diameter;
///    its wall is the area-weighted median of their readings. A spike of
///    the noise is a face or two; a wall thinner than asked is an area.
/// A wall read within a micron of the minimum is as thick as asked, so a
/// wall built to exactly the minimum passes after its file's rounding.
/// Deterministic whatever the threads (oneTBB); reads only. About the cost
/// of one short segment per face against a box tree, plus a neighbourhood
/// search per candidate.
ThinWallReading findThinWall(const std::vector<std::array<double, 3>>& positions,
    const std::vector<std::array<std::uint32_t, 3>>& triangles, const std::vector<char>& flat,
    const std::vector<char>& unjudged, double minimumMm);

} // namespace mesh

#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace insoles {

using FootPoint = std::array<double, 3>;

/// The foot landmarks in their fixed order: the index used in every event,
/// array and bit mask of the insole tools. 0 to 2 are required for the foot
/// frame; the others are optional.
enum FootLandmark : int {
    Heel = 0, ///< plantar midpoint of the heel
    FirstMetatarsalHead = 1,
    FifthMetatarsalHead = 2,
    HeelPosterior = 3, ///< posterior heel point
    Navicular = 4,
    FifthMetatarsalStyloid = 5,
    LongestToe = 6, ///< tip of the longest toe
    MedialMalleolus = 7,
    LateralMalleolus = 8,
};
inline constexpr int kFootLandmarkCount = 9;
inline constexpr int kRequiredFootLandmarkCount = 3;

/// Anatomical frame of a foot from the heel and the two metatarsal heads, in
/// scan millimetres; all vectors unit length. `medial` points from the fifth
/// towards the first metatarsal head, so (forward, medial, up) is right-handed
/// for a right foot and left-handed for a left foot.
struct FootFrame {
    FootPoint origin {0, 0, 0}; ///< the heel landmark
    FootPoint forward {1, 0, 0}; ///< heel towards the metatarsal-head midpoint, in the plantar plane
    FootPoint up {0, 0, 1}; ///< plantar-plane normal, dorsal side
    FootPoint medial {0, 1, 0}; ///< towards the first metatarsal head
    bool valid = false;
};

/// Read-only copy of the nine landmark positions (mm), entry i the landmark
/// of index i when it is placed.
struct FootLandmarkSnapshot {
    std::array<std::optional<FootPoint>, kFootLandmarkCount> points;

    const std::optional<FootPoint>& operator[](int index) const
    {
        return points[static_cast<std::size_t>(index)];
    }
    bool present(int index) const { return points[static_cast<std::size_t>(index)].has_value(); }
};

/// Published by the landmark store whenever its landmarks or foot pose may
/// have changed. No fields: readers ask the store.
struct InsolesLandmarksChangedEvent { };

/// The frame through heel `p0`, first metatarsal head `p1` and fifth
/// metatarsal head `p2`. The plane normal is turned towards `upHint` when one
/// is given (a vector, not a point). Empty for collinear landmarks, when the
/// metatarsal midpoint lies straight above the heel, for a landmark that is
/// not finite or beyond geom::kMaxCoordinateMm, or a hint that is not finite.
std::optional<FootFrame> footFrameFromLandmarks(
    const FootPoint& p0, const FootPoint& p1, const FootPoint& p2, const std::optional<FootPoint>& upHint);

} // namespace insoles

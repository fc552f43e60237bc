#pragma once

/// How the regions of a finished crop are ordered: which one is offered first.
enum class CropCutKind : int {
    Standard = 0, ///< largest area first
    Insoles = 1,  ///< the region with a vertex nearest the loop's centroid first
    Hsd = 2       ///< the first region of the cut first (helmet design)
};

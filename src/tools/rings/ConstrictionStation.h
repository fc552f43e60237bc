#pragma once

/// One station of the ring tool's constriction profile: where a ring sits on
/// the limb and how much it pulls the surface towards the limb axis.
/// Millimetres in the scan frame; the profile is kept in decreasing height.
struct ConstrictionStation {
    double centreX = 0.0;  ///< centre of the ring visual's actor
    double centreY = 0.0;
    double centreZ = 0.0;
    double key = 0.0;      ///< sort key: the station height (= centreZ)
    double fraction = 0.0; ///< constriction as a fraction (percent / 100)
    int ringId = -1;       ///< the ring the station was built from
};

#pragma once

/// The box the toe cap tool computed from the toes, shown by the toe cap
/// panel; all zero (`valid` false) clears it. Millimetres from the box base,
/// degrees.
struct ToeCapBoxMetricsEvent {
    bool valid = false; ///< a box could be computed
    double mouthHeightMm = 0.0;
    double tipHeightMm = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double frontSlopeDeg = 0.0;
    bool hasFirstMtp = false;
    double firstMtpDorsumMm = 0.0; ///< the foot's dorsum over the first MTP
    double firstMtpRoofMm = 0.0; ///< the box roof over the first MTP
    bool pointsTooFarBack = false; ///< a metatarsal point lies too close to the heel
};

#pragma once

#include <cstdint>

/// The deformity type panel asks for a measurement of the head (no fields read).
struct HsdDeformityMeasureRequestedEvent { };

/// The user picked a deformity group on the deformity type panel.
struct HsdDeformityGroupSelectedEvent {
    std::int32_t group = 0; ///< 0 to 4
};

/// The suggested deformity group of the working head mesh.
struct HsdDeformityPredictionReadyEvent {
    double cvai = 0.0; ///< percent
    double cephalicIndex = 0.0; ///< percent
    std::int32_t group = 0; ///< 0 none, 1 plagiocephaly, 2 brachy-/dolichocephaly, 3 combined
    bool valid = false;
};

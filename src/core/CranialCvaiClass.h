#pragma once

// The asymmetry class of a CVAI value, shared by the cranial reports (their
// class texts and colours) and the cranial panels that colour a CVAI by its
// class. Pure; any thread.

#include <cmath>

namespace cranial {

/// One class of the CVAI scale.
struct CvaiClassBand {
    const char* textKey; ///< report text key of the class label ("cri_...")
    const char* colour; ///< CSS hex colour of the class
    int tone; ///< 0 normal or no data, 1 caution, 2 alert
    int level; ///< 0 no data, 1 normal ... 5 very severe
};

/// The class of a CVAI in percent. Bounds are strict: below 0 or not a finite
/// number no data, below 3.5 normal, below 6.25 mild, below 8.75 moderate,
/// below 11 severe, else very severe.
inline CvaiClassBand cvaiClassBand(double cvaiPercent)
{
    if (!(cvaiPercent >= 0) || !std::isfinite(cvaiPercent))
        return {"cri_no_data", "#94a3b8", 0, 0};
    if (cvaiPercent < 3.5)
        return {"cri_cvai_within_normal_range", "#16a34a", 0, 1};
    if (cvaiPercent < 6.25)
        return {"cri_mild_asymmetry", "#d97706", 1, 2};
    if (cvaiPercent < 8.75)
        return {"cri_moderate_asymmetry", "#ea580c", 2, 3};
    if (cvaiPercent < 11)
        return {"cri_severe_asymmetry", "#dc2626", 2, 4};
    return {"cri_very_severe_asymmetry", "#b91c1c", 2, 5};
}

} // namespace cranial

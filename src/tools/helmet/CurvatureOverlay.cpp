/*
 * Switches a mapper between its own colouring and a diverging curvature scale, and finds the value
 * range that scale should cover. apply() brackets the takeover: it saves the mapper's settings,
 * installs a freshly built table, and later writes the settings back. percentileRange() is
 * independent of that state and reorders only its own copy of the values.
 */
#include "tools/helmet/CurvatureOverlay.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

void CurvatureOverlay::apply(bool on)
{
    vtkMapper* m = mapper;
    if (!m)
        return;
    if (on) {
        // Only the first of several apply(true) calls may save; a later one would record the
        // overlay's own settings as the mapper's.
        if (!applied) {
            savedScalarVisibility = m->GetScalarVisibility() != 0;
            savedScalarMode = m->GetScalarMode();
            savedColorMode = m->GetColorMode();
            savedInterpolateScalarsBeforeMapping = m->GetInterpolateScalarsBeforeMapping();
            savedArrayAccessMode = m->GetArrayAccessMode();
            savedArrayId = m->GetArrayId();
            // A std::string cannot be made from a null name, so the flag keeps "no name" apart
            // from an empty one.
            savedArrayNameSet = m->GetArrayName() != nullptr;
            savedArrayName = savedArrayNameSet ? m->GetArrayName() : "";
            savedArrayComponent = m->GetArrayComponent();
            savedLookupTable = m->GetLookupTable();
            m->GetScalarRange(savedScalarRange.data());
            savedUseLookupTableScalarRange = m->GetUseLookupTableScalarRange() != 0;
        }
        // Built anew on every takeover, so a changed neutralColor takes effect at the next
        // apply(true).
        buildLookupTable();
        m->SetScalarModeToUsePointFieldData();
        m->SelectColorArray(arrayName.c_str());
        m->SetLookupTable(lookupTable);
        m->SetColorModeToMapScalars();
        // Values are interpolated first and then looked up, so a triangle spanning negative and
        // positive corners passes through grey. Blending the corner colours would give purple
        // instead.
        m->InterpolateScalarsBeforeMappingOn();
        m->UseLookupTableScalarRangeOff();
        m->ScalarVisibilityOn();
        applied = true;
        return;
    }
    if (!applied)
        return;
    m->SetScalarMode(savedScalarMode);
    m->SetColorMode(savedColorMode);
    m->SetInterpolateScalarsBeforeMapping(savedInterpolateScalarsBeforeMapping);
    if (savedLookupTable)
        m->SetLookupTable(savedLookupTable);
    // The selection as it was, not just re-selected: selecting by id or name
    // would leave this overlay's name and component behind.
    m->SetArrayAccessMode(savedArrayAccessMode);
    m->SetArrayId(savedArrayId);
    m->SetArrayName(savedArrayNameSet ? savedArrayName.c_str() : nullptr);
    m->SetArrayComponent(savedArrayComponent);
    m->SetScalarRange(savedScalarRange.data());
    m->SetUseLookupTableScalarRange(savedUseLookupTableScalarRange);
    m->SetScalarVisibility(savedScalarVisibility);
    // Drops the reference to the mapper's table; the next apply(true) saves everything afresh.
    savedLookupTable = nullptr;
    applied = false;
}

void CurvatureOverlay::buildLookupTable()
{
    constexpr std::array<double, 3> kBlue {0.05, 0.15, 0.97};
    constexpr std::array<double, 3> kRed {0.92, 0.05, 0.05};
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable->SetNumberOfTableValues(256);
    lookupTable->SetRange(-1.0, 1.0);
    for (int i = 0; i < 256; ++i) {
        // Entry 0 gives -1 and entry 255 gives +1. With an even count no entry falls exactly on 0:
        // entries 127 and 128 give about -0.004 and +0.004, both almost neutral.
        const double t = 2.0 * i / 255.0 - 1.0;
        // An exponent below 1 strengthens weak values: |t| = 0.5 yields a weight of about 0.55.
        const double w = std::pow(std::abs(t), 0.85);
        const std::array<double, 3>& end = t < 0.0 ? kBlue : kRed;
        lookupTable->SetTableValue(i, neutralColor[0] + (end[0] - neutralColor[0]) * w,
            neutralColor[1] + (end[1] - neutralColor[1]) * w, neutralColor[2] + (end[2] - neutralColor[2]) * w, 1.0);
    }
    lookupTable->Build();
}

std::pair<double, double> percentileRange(vtkFloatArray* values, double lowPercent, double highPercent)
{
    if (!values || values->GetNumberOfTuples() == 0)
        return {0.0, 0.0};
    std::vector<double> finite;
    finite.reserve(static_cast<std::size_t>(values->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
        const double v = values->GetComponent(i, 0);
        // NaN fails every comparison and infinities exceed the limit, so both are left out.
        if (std::abs(v) <= std::numeric_limits<double>::max())
            finite.push_back(v);
    }
    if (finite.empty())
        return {0.0, 0.0};
    const double last = static_cast<double>(finite.size() - 1);
    auto select = [&](double percent) {
        // For 101 finite values, 5 and 95 percent select indices 5 and 95; for 3 values they
        // select 0 and 2, the extremes.
        const auto k = static_cast<std::ptrdiff_t>(std::lround(std::clamp(percent, 0.0, 100.0) / 100.0 * last));
        // Puts the value of rank k at position k without a full sort. The second call may start
        // from the order left by the first, since no value is lost.
        std::nth_element(finite.begin(), finite.begin() + k, finite.end());
        return finite[static_cast<std::size_t>(k)];
    };
    const double low = select(lowPercent);
    const double high = select(highPercent);
    return {std::min(low, high), std::max(low, high)};
}

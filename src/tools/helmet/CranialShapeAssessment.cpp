/*
 * Turns a head mesh into one record of section diagonals, cephalic proportions, ear offsets and
 * craniosynostosis hints. The assessment first settles on a horizontal section and takes the
 * diagonals and their asymmetry from it, then measures length, width and circumference on the head
 * itself. Ear offsets, asymmetry and cephalic index have to be filled in before the screening
 * runs, because it combines them. Averaging the extreme points of a mesh is a separate helper that
 * the assessment does not call.
 */
#include "tools/helmet/CranialShapeAssessment.h"

#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <vtkPoints.h>

namespace {

// Compared strictly, so an ear exactly 2.0 mm behind the other raises no lambdoid hint.
constexpr double kLambdoidEarOffsetMm = 2.0;

// A limit belongs to the class above it: 3.5 gives 1 and 6.25 gives 2.
std::int32_t cvaiClassOf(double cvai)
{
    if (cvai < 3.5)
        return 0;
    return cvai < 6.25 ? 1 : 2;
}

std::int32_t ciClassOf(double ci)
{
    if (ci < 75.0)
        return 0;
    return ci < 90.0 ? 1 : 2;
}

} // namespace

EarLandmarkOffsets earLandmarkOffsets(const EarLandmarks& ears)
{
    EarLandmarkOffsets out;
    out.valid = ears.valid;
    if (!ears.valid)
        return out;
    out.dy = ears.left[1] - ears.right[1];
    out.dz = ears.left[2] - ears.right[2];
    // The x values of ears mirrored about x = 0 cancel: -70 and 72 leave an offset of 2 mm.
    out.midlineOffsetMm = std::abs(ears.left[0] + ears.right[0]);
    out.apOffsetMm = std::abs(out.dy);
    return out;
}

SynostosisScreening synostosisScreeningHints(
    const EarLandmarkOffsets& ears, double cvaiPct, double ciPct, double diagonal1Mm, double diagonal2Mm)
{
    SynostosisScreening out;
    // An index of 0 counts as not measured, so it neither screens nor raises the sagittal hint.
    if (ciPct > 0.0) {
        out.screened = true;
        if (ciPct < 75.0) {
            out.sagittal = true;
            out.text = "CI < 75: sagital sinostoz dışlanmalı";
        }
    }
    // The 1 mm floor keeps a negligible difference from choosing a flattened side. Diagonals of
    // 150 and 140 with dy = 3 make the right side flat and its ear 3 mm behind, which raises the
    // hint.
    if (cvaiPct >= 3.5 && ears.valid && diagonal1Mm > 0.0 && diagonal2Mm > 0.0
        && std::abs(diagonal1Mm - diagonal2Mm) >= 1.0) {
        out.screened = true;
        const bool rightFlat = diagonal1Mm > diagonal2Mm;
        // dy is left minus right, so its sign is turned for a flat left side; positive then means
        // the ear on the flat side lies further back.
        const double earBehindMm = rightFlat ? ears.dy : -ears.dy;
        if (earBehindMm > kLambdoidEarOffsetMm) {
            out.lambdoid = true;
            out.lambdoidRight = rightFlat;
            if (!out.text.empty())
                out.text += "; ";
            out.text += std::string("basık oksiput tarafında (") + (rightFlat ? "sağ" : "sol")
                + ") kulak geride — lambdoid sinostoz dışlanmalı";
        }
    }
    out.suspected = out.sagittal || out.lambdoid;
    return out;
}

CranialShapeAssessment assessCranialShape(const vtkSmartPointer<vtkPolyData>& head, const EarLandmarks* ears,
    double heightAboveBaseMm, double baseZ, double assessedAtSecs)
{
    CranialShapeAssessment out;
    out.assessedAtSecs = assessedAtSecs;
    if (!head || head->GetNumberOfPoints() == 0)
        return out;

    headanalysis::SliceMetrics section;
    bool haveSection = false;
    if (std::isnan(baseZ)) {
        const auto scan = headanalysis::scanMaxCircumferenceCached(head);
        if (scan.found) {
            section = scan.slice;
            haveSection = true;
            out.maxSliceUsed = true;
            // Recovers the base that the scan measured from: a cut at z = 80 that is 50 mm above
            // the base gives 30.
            out.maxSliceBaseZ = scan.slice.cutZ - static_cast<double>(scan.heightMm);
        }
    }
    // Reached for a given base and also when the widest-section scan found nothing.
    if (!haveSection)
        section = headanalysis::analyzeSliceAtHeight(head, heightAboveBaseMm, baseZ);

    const bool diagonalsFound = section.valid && section.diagonal1Mm > 1e-6 && section.diagonal2Mm > 1e-6;
    if (diagonalsFound) {
        out.longerDiagonalMm = std::max(section.diagonal1Mm, section.diagonal2Mm);
        out.shorterDiagonalMm = std::min(section.diagonal1Mm, section.diagonal2Mm);
        out.diagonal1Mm = section.diagonal1Mm;
        out.diagonal2Mm = section.diagonal2Mm;
        out.diagonalDifferenceMm = out.longerDiagonalMm - out.shorterDiagonalMm;
        out.cvaiPct = cranialIndicesOfSlice(section).cvaiPercent;
        out.sliceZ = section.cutZ;
    }

    // Does not depend on the section, so these values are filled in even when no diagonals were
    // found.
    const auto anthropometry = headanalysis::basicanthropometry::BasicAnthropometryCalculator {}.calculate(head);
    out.lengthMm = anthropometry.lengthMm;
    out.widthMm = anthropometry.widthMm;
    out.circumferenceMm = anthropometry.circumferenceMm;
    out.ciPct = anthropometry.cephalicIndex;

    if (ears)
        out.ears = earLandmarkOffsets(*ears);
    // Without ears the offsets stay invalid, which leaves only the sagittal rule to apply.
    out.synostosis = synostosisScreeningHints(out.ears, out.cvaiPct, out.ciPct, out.diagonal1Mm, out.diagonal2Mm);
    out.cvaiClass = cvaiClassOf(out.cvaiPct);
    out.ciClass = ciClassOf(out.ciPct);
    out.valid = diagonalsFound && anthropometry.valid;
    return out;
}

bool averageExtremePoints(vtkPolyData* mesh, Point3 direction, int k, Point3 origin,
    const std::function<bool(Point3&)>& accept, Point3& centroid)
{
    if (!mesh || k <= 0 || mesh->GetNumberOfPoints() == 0)
        return false;
    // A direction shorter than 1e-12 leaves the zero vector: all scores tie and the highest
    // accepted indices are taken.
    Point3 u {0.0, 0.0, 0.0};
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (length >= 1e-12)
        u = {direction[0] / length, direction[1] / length, direction[2] / length};

    const vtkIdType count = mesh->GetNumberOfPoints();
    std::vector<std::pair<double, vtkIdType>> scored;
    scored.reserve(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        Point3 p;
        mesh->GetPoint(i, p.data());
        if (accept && !accept(p))
            continue;
        scored.emplace_back((p[0] - origin[0]) * u[0] + (p[1] - origin[1]) * u[1] + (p[2] - origin[2]) * u[2], i);
    }
    if (scored.empty())
        return false;
    const std::size_t m = std::min(static_cast<std::size_t>(k), scored.size());
    // Partitions without a full sort: the first m entries are the best, in no particular order.
    // Pairs compare by score, then index, so scores 5, 9, 9 with k = 1 select index 2.
    std::nth_element(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(m - 1), scored.end(),
        std::greater<> {});

    Point3 sum {0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < m; ++j) {
        double p[3];
        // Read again from the mesh because `accept` may have changed the copy that was scored.
        mesh->GetPoint(scored[j].second, p);
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c];
    }
    centroid = {sum[0] / static_cast<double>(m), sum[1] / static_cast<double>(m), sum[2] / static_cast<double>(m)};
    return true;
}

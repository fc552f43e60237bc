/*
 * Answers four kinds of head measurement request that arrive on the event bus. Each backend tool
 * copies the request id into a result event, runs its calculator on the meshes given and publishes
 * one result, also when a mesh is missing or a calculation throws a standard exception. The
 * asymmetry and anthropometry calculators start from the cached widest slice, while the dynamic
 * slice and trigonocephaly ones cut at a height they are given. Subscriptions are held as ids,
 * with 0 for none, and released in the tools' destructors, so the bus must outlive the tools.
 */
#include "tools/headanalysis/HeadAnalysisBackends.h"

#include "core/EventBus.h"
#include "tools/headanalysis/CranialIndices.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>

namespace {

/// Calls the calculator, turning an escaping exception into `fallback`:
/// the bus never sees a throw and the request still gets its result.
template <typename F, typename R>
R guarded(F&& compute, R fallback)
{
    try {
        return compute();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Replaces the subscription `current` by a new one and returns its id, so that subscribing twice
// does not answer each request twice. The handler keeps a bare pointer to `tool`, which therefore
// has to unsubscribe before it is gone.
template <typename E, typename Tool>
std::uint64_t resubscribe(EventBus* bus, std::uint64_t current, Tool* tool)
{
    if (!bus)
        return 0;
    if (current != 0)
        bus->unsubscribe(current);
    return bus->subscribe<E>([tool](E& request) { tool->handleRequest(request); });
}

void unsubscribeFrom(EventBus* bus, std::uint64_t& id)
{
    if (bus && id != 0)
        bus->unsubscribe(id);
    id = 0;
}

} // namespace

namespace headanalysis::asymmetry {

// Takes the diagonals of the cached widest slice. There is no second choice of slice as in
// computeCranialIndices: without a found one the metrics stay invalid.
AsymmetryMetrics AsymmetryCalculator::calculate(vtkSmartPointer<vtkPolyData> mesh) const
{
    AsymmetryMetrics m;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return m;
    const MaxCircumferenceScanResult scan = scanMaxCircumferenceCached(mesh);
    if (!scan.found)
        return m;
    const double d1 = scan.slice.diagonal1Mm;
    const double d2 = scan.slice.diagonal2Mm;
    if (!(d1 > 0.0) || !(d2 > 0.0))
        return m;
    const double shorter = std::min(d1, d2);
    m.diagonal1Mm = d1;
    m.diagonal2Mm = d2;
    m.diagonalDifferenceMm = std::max(d1, d2) - shorter;
    // Zero axis widths leave the cephalic index at 0 and that result's own valid flag false, but
    // the CVAI is still worked out. Diagonals of 150 and 135 mm give a difference of 15 mm and a
    // CVAI of 15 / 135 x 100 = 11.1 percent.
    m.cvaiPercent = cranialIndicesFromWidths(0.0, 0.0, d1, d2).cvaiPercent;
    m.valid = true;
    return m;
}

AsymmetryBackendTool::AsymmetryBackendTool(EventBus* bus_)
    : bus(bus_)
{
}

AsymmetryBackendTool::~AsymmetryBackendTool()
{
    unsubscribeFrom(bus, subscriptionId);
}

void AsymmetryBackendTool::subscribeToEvents()
{
    subscriptionId = resubscribe<AsymmetryCalculationRequestedEvent>(bus, subscriptionId, this);
}

void AsymmetryBackendTool::handleRequest(const AsymmetryCalculationRequestedEvent& request)
{
    AsymmetryCalculatedEvent result;
    result.requestId = request.requestId;
    if (!request.meshA || !request.meshB) {
        result.errorMessage = "One or both meshes are null";
    } else {
        // Guarded one by one, so a throw on either mesh becomes invalid metrics and ends in the
        // error message below.
        const AsymmetryMetrics a = guarded([&] { return calculator.calculate(request.meshA); }, AsymmetryMetrics {});
        const AsymmetryMetrics b = guarded([&] { return calculator.calculate(request.meshB); }, AsymmetryMetrics {});
        if (a.valid && b.valid) {
            result.success = true;
            result.metricsA = {a.diagonal1Mm, a.diagonal2Mm, a.diagonalDifferenceMm, a.cvaiPercent};
            result.metricsB = {b.diagonal1Mm, b.diagonal2Mm, b.diagonalDifferenceMm, b.cvaiPercent};
        } else {
            result.errorMessage = "Failed to calculate asymmetry metrics for one or both meshes";
        }
    }
    if (bus)
        bus->publish(result);
}

} // namespace headanalysis::asymmetry

namespace headanalysis::basicanthropometry {

// Fills the figures from the first source that works: the cached widest slice, then a search over
// several levels, then the bounding box for length and width.
AnthropometryMetrics BasicAnthropometryCalculator::calculate(vtkSmartPointer<vtkPolyData> mesh) const
{
    AnthropometryMetrics m;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return m;
    const MaxCircumferenceScanResult scan = scanMaxCircumferenceCached(mesh);
    if (scan.found) {
        m.circumferenceMm = scan.slice.perimeterMm;
        m.lengthMm = scan.slice.apLengthMm;
        m.widthMm = scan.slice.mlWidthMm;
    } else {
        // The circumference and the two widths come from separate searches here and may belong to
        // different heights.
        const SliceContour widest = maxPerimeterContourAcrossLevels(mesh, 25);
        m.circumferenceMm = widest.valid ? widest.perimeterMm : 0.0;
        const SliceMetrics longest = scanLongestApSlice(mesh);
        if (longest.valid) {
            m.lengthMm = longest.apLengthMm;
            m.widthMm = longest.mlWidthMm;
        } else {
            // Last resort: the box's extent along y stands for the length and its extent along x
            // for the width.
            double b[6];
            mesh->GetBounds(b);
            m.lengthMm = std::max(0.0, std::abs(b[3] - b[2]));
            m.widthMm = std::max(0.0, std::abs(b[1] - b[0]));
        }
    }
    m.cephalicIndex = cranialIndicesFromWidths(m.lengthMm, m.widthMm, 0.0, 0.0).cephalicIndex;
    // The circumference has no say here, so metrics can be valid with a circumference of 0.
    m.valid = m.widthMm > 0.0 && m.lengthMm > 0.0;
    return m;
}

SliceMetrics BasicAnthropometryCalculator::scanLongestApSlice(vtkSmartPointer<vtkPolyData> mesh) const
{
    SliceMetrics best;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return best;
    // This slice is cut only for its base level, which is passed to each later call so that all
    // heights count from the same level.
    const double base = analyzeSliceAtHeight(mesh, 0.0).baseZ;
    const double a = mesh->GetBounds()[5] - base;
    if (!std::isfinite(base) || !(a > 0.0))
        return best;
    bool found = false;
    // With 200 mm between base and top this tries the heights 40, 42 and so on up to 160, leaving
    // out the lowest and the highest fifth.
    for (double h = 0.2 * a; h <= 0.8 * a; h += 2.0) {
        SliceMetrics slice = analyzeSliceAtHeight(mesh, h, base);
        if (!slice.valid || slice.perimeterMm < 100.0)
            continue;
        // Strictly longer, so of equally long slices the lowest one stays.
        if (!found || slice.apLengthMm > best.apLengthMm) {
            found = true;
            best = std::move(slice);
        }
    }
    return best;
}

BasicAnthropometryBackendTool::BasicAnthropometryBackendTool(EventBus* bus_)
    : bus(bus_)
{
}

BasicAnthropometryBackendTool::~BasicAnthropometryBackendTool()
{
    unsubscribeFrom(bus, subscriptionId);
}

void BasicAnthropometryBackendTool::subscribeToEvents()
{
    subscriptionId = resubscribe<BasicAnthropometryCalculationRequestedEvent>(bus, subscriptionId, this);
}

void BasicAnthropometryBackendTool::handleRequest(const BasicAnthropometryCalculationRequestedEvent& request)
{
    BasicAnthropometryCalculatedEvent result;
    result.requestId = request.requestId;
    if (!request.meshA || !request.meshB) {
        result.errorMessage = "Geçersiz mesh referansı";
    } else {
        const AnthropometryMetrics a
            = guarded([&] { return calculator.calculate(request.meshA); }, AnthropometryMetrics {});
        const AnthropometryMetrics b
            = guarded([&] { return calculator.calculate(request.meshB); }, AnthropometryMetrics {});
        // Copied before success is known: when only one head can be measured, its figures still go
        // out along with the error message.
        result.lengthMmA = a.lengthMm;
        result.lengthMmB = b.lengthMm;
        result.widthMmA = a.widthMm;
        result.widthMmB = b.widthMm;
        result.circumferenceMmA = a.circumferenceMm;
        result.circumferenceMmB = b.circumferenceMm;
        result.cephalicIndexA = a.cephalicIndex;
        result.cephalicIndexB = b.cephalicIndex;
        result.success = a.valid && b.valid;
        if (!result.success)
            result.errorMessage = "Antropometri hesaplaması için yeterli veri bulunamadı";
    }
    if (bus)
        bus->publish(result);
}

} // namespace headanalysis::basicanthropometry

DynamicSliceMetrics DynamicSliceCalculator::calculate(vtkSmartPointer<vtkPolyData> mesh, double heightMm) const
{
    DynamicSliceMetrics m;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return m;
    // Not const, so that the contour can be moved out below instead of copied.
    headanalysis::SliceMetrics s = headanalysis::analyzeSliceAtHeight(mesh, heightMm);
    if (!s.valid)
        return m;
    m.baseZ = s.baseZ;
    m.heightMm = s.heightMm;
    m.cutZ = s.cutZ;
    m.perimeterMm = s.perimeterMm;
    m.apLengthMm = s.apLengthMm;
    m.mlWidthMm = s.mlWidthMm;
    m.diagonal1Mm = s.diagonal1Mm;
    m.diagonal2Mm = s.diagonal2Mm;
    m.contour = std::move(s.contour);
    return m;
}

DynamicSliceBackendTool::DynamicSliceBackendTool(EventBus* bus_)
    : bus(bus_)
{
}

DynamicSliceBackendTool::~DynamicSliceBackendTool()
{
    unsubscribeFrom(bus, subscriptionId);
}

void DynamicSliceBackendTool::subscribeToEvents()
{
    subscriptionId = resubscribe<DynamicSliceCalculationRequestedEvent>(bus, subscriptionId, this);
}

void DynamicSliceBackendTool::handleRequest(const DynamicSliceCalculationRequestedEvent& request)
{
    DynamicSliceCalculatedEvent result;
    result.requestId = request.requestId;
    result.heightMm = request.heightMm;
    // Each mesh is optional and measured by itself; the fields of a missing one keep their
    // defaults.
    if (request.meshA) {
        DynamicSliceMetrics a
            = guarded([&] { return calculator.calculate(request.meshA, request.heightMm); }, DynamicSliceMetrics {});
        result.baseZA = a.baseZ;
        result.cutZA = a.cutZ;
        result.perimeterMmA = a.perimeterMm;
        result.apLengthMmA = a.apLengthMm;
        result.mlWidthMmA = a.mlWidthMm;
        result.diagonal1MmA = a.diagonal1Mm;
        result.diagonal2MmA = a.diagonal2Mm;
        result.contourA = std::move(a.contour);
    }
    if (request.meshB) {
        DynamicSliceMetrics b
            = guarded([&] { return calculator.calculate(request.meshB, request.heightMm); }, DynamicSliceMetrics {});
        result.baseZB = b.baseZ;
        result.cutZB = b.cutZ;
        result.perimeterMmB = b.perimeterMm;
        result.apLengthMmB = b.apLengthMm;
        result.mlWidthMmB = b.mlWidthMm;
        result.diagonal1MmB = b.diagonal1Mm;
        result.diagonal2MmB = b.diagonal2Mm;
        result.contourB = std::move(b.contour);
    }
    if (bus)
        bus->publish(result);
}

namespace headanalysis::trigonocephaly {

namespace {

/// The point `length` along the loop from `start`, walking in `step`
/// (+1 or -1) order; nullopt after one full turn without reaching it.
std::optional<ContourPoint2> walkAlongLoop(const ContourLoop& loop, std::size_t start, int step, double length)
{
    const std::size_t n = loop.size();
    double remaining = length;
    std::size_t i = start;
    for (std::size_t k = 0; k < n; ++k) {
        // Adding n before taking 1 off keeps the unsigned index from wrapping when i is 0.
        const std::size_t j = step > 0 ? (i + 1) % n : (i + n - 1) % n;
        const ContourPoint2& a = loop[i];
        const ContourPoint2& b = loop[j];
        const double edge = std::hypot(b.x - a.x, b.y - a.y);
        // With edges of 4 mm and a length of 30, seven edges use up 28 and the point lies halfway
        // along the eighth, f = 2 / 4. An edge without length is passed over, which keeps the
        // division defined.
        if (edge > 0.0 && edge >= remaining) {
            const double f = remaining / edge;
            return ContourPoint2 {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
        }
        remaining -= edge;
        i = j;
    }
    return std::nullopt;
}

// Distance from `c` to the farthest crossing of the loop with the ray at `angleRad`, found by
// solving c + r * (ca, sa) = s + t * (e - s) for each edge. It is 0 when the ray hits nothing or
// the loop has fewer than three points.
double farthestRayHit(const ContourLoop& loop, const ContourPoint2& c, double angleRad)
{
    const std::size_t n = loop.size();
    if (n < 3)
        return 0.0;
    const double ca = std::cos(angleRad);
    const double sa = std::sin(angleRad);
    double best = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const ContourPoint2& s = loop[i];
        const ContourPoint2& e = loop[(i + 1) % n];
        const double ex = e.x - s.x;
        const double ey = e.y - s.y;
        const double denominator = ca * ey - sa * ex;
        // Close to zero for an edge that is parallel to the ray or has no length, where there is
        // no single crossing to solve for.
        if (std::abs(denominator) < 1e-12)
            continue;
        // For a ray along +x from the origin and an edge from (80, -10) to (80, 10) the
        // denominator is 20, t is 10 / 20 = 0.5 and r is 20 * 80 / 20 = 80.
        const double t = (sa * (s.x - c.x) - ca * (s.y - c.y)) / denominator;
        const double r = (ey * (s.x - c.x) - ex * (s.y - c.y)) / denominator;
        if (r > 0.0 && t >= 0.0 && t <= 1.0)
            best = std::max(best, r);
    }
    return best;
}

} // namespace

TrigonocephalyCalculator::TrigonocephalyCalculator(const Parameters& parameters_)
    : parameters(parameters_)
{
}

// Measures how pointed the slice is at its largest y. From that apex an arm of the same contour
// length is walked to either side, and the angle and chord between the two arm ends describe the
// shape; rays from the contour's centre add a radial profile.
TrigonocephalyMetrics TrigonocephalyCalculator::calculate(vtkSmartPointer<vtkPolyData> mesh) const
{
    TrigonocephalyMetrics m;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return m;
    const SliceMetrics s = analyzeSliceAtHeight(mesh, parameters.sliceHeightMm);
    if (!s.valid || s.contour.size() < 3 || !(s.apLengthMm > 0.0) || !(s.mlWidthMm > 0.0)
        || !(s.diagonal1Mm > 0.0) || !(s.diagonal2Mm > 0.0))
        return m;
    const ContourLoop& loop = s.contour;
    ContourPoint2 c;
    std::size_t apex = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        c.x += loop[i].x;
        c.y += loop[i].y;
        if (loop[i].y > loop[apex].y)
            apex = i;
    }
    // The mean of the contour points, not the centre of the area, so densely sampled stretches
    // pull it towards them. It serves only as the origin of the rays.
    c.x /= static_cast<double>(loop.size());
    c.y /= static_cast<double>(loop.size());
    const ContourPoint2 a = loop[apex];
    // The floor of 1 mm keeps the divisor 2 * arm above zero for a tiny or negative parameter.
    const double arm = std::max(parameters.armLengthMm, 1.0);
    const auto p1 = walkAlongLoop(loop, apex, +1, arm);
    const auto p2 = walkAlongLoop(loop, apex, -1, arm);
    // An arm end is missing when the whole loop is shorter than the arm.
    if (!p1 || !p2)
        return m;
    const double v1x = p1->x - a.x;
    const double v1y = p1->y - a.y;
    const double v2x = p2->x - a.x;
    const double v2y = p2->y - a.y;
    const double l1 = std::hypot(v1x, v1y);
    const double l2 = std::hypot(v2x, v2y);
    if (l1 < 1e-9 || l2 < 1e-9)
        return m;
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN. Arms in one straight
    // line give 180 degrees, a pointed apex less.
    m.frontalAngleDeg = std::acos(std::clamp((v1x * v2x + v1y * v2y) / (l1 * l2), -1.0, 1.0)) * 180.0
        / std::numbers::pi;
    const double meanDiagonal = (s.diagonal1Mm + s.diagonal2Mm) * 0.5;
    m.widthToMeanDiagonal = meanDiagonal > 1e-9 ? s.mlWidthMm / meanDiagonal : 0.0;
    // At most 1, since the chord cannot exceed both arms together. Straight arms that meet at 120
    // degrees give sin 60 = 0.87.
    m.armChordRatio = std::hypot(p1->x - p2->x, p1->y - p2->y) / (2.0 * arm);
    m.lengthToWidth = s.apLengthMm / s.mlWidthMm;
    m.lengthToMeanDiagonal = meanDiagonal > 1e-9 ? s.apLengthMm / meanDiagonal : 0.0;
    double largest = 0.0;
    // Seven rays from -x over +y to +x, so the profile describes only the half of the contour on
    // the +y side of the centre.
    for (int deg = 180; deg >= 0; deg -= 30) {
        const double r = farthestRayHit(loop, c, deg * std::numbers::pi / 180.0);
        m.radialProfile.push_back(r);
        largest = std::max(largest, r);
    }
    // Scaling the longest ray to 1 takes the head's size out of the profile; without a hit the
    // zeros stay and nothing is divided.
    if (largest > 1e-9) {
        for (double& r : m.radialProfile)
            r /= largest;
    }
    m.valid = true;
    return m;
}

TrigonocephalyBackendTool::TrigonocephalyBackendTool(EventBus* bus_)
    : bus(bus_)
    , calculator(TrigonocephalyCalculator::Parameters {40.0, 30.0})
{
    // There is no earlier id to give up here, and the tool takes requests from construction on.
    subscriptionId = resubscribe<TrigonocephalyCalculationRequestedEvent>(bus, 0, this);
}

TrigonocephalyBackendTool::~TrigonocephalyBackendTool()
{
    unsubscribeFrom(bus, subscriptionId);
}

void TrigonocephalyBackendTool::handleRequest(const TrigonocephalyCalculationRequestedEvent& request)
{
    TrigonocephalyCalculatedEvent result;
    result.requestId = request.requestId;
    if (!request.meshA || !request.meshB) {
        result.errorMessage = "Meshes are empty.";
    } else {
        const TrigonocephalyMetrics a
            = guarded([&] { return calculator.calculate(request.meshA); }, TrigonocephalyMetrics {});
        const TrigonocephalyMetrics b
            = guarded([&] { return calculator.calculate(request.meshB); }, TrigonocephalyMetrics {});
        // The figures are filled in only when both heads are valid, unlike in the anthropometry
        // reply.
        if (a.valid && b.valid) {
            result.success = true;
            result.frontalAngleDegA = a.frontalAngleDeg;
            result.frontalAngleDegB = b.frontalAngleDeg;
            result.widthToMeanDiagonalA = a.widthToMeanDiagonal;
            result.widthToMeanDiagonalB = b.widthToMeanDiagonal;
            result.armChordRatioA = a.armChordRatio;
            result.armChordRatioB = b.armChordRatio;
            result.lengthToWidthA = a.lengthToWidth;
            result.lengthToWidthB = b.lengthToWidth;
            result.lengthToMeanDiagonalA = a.lengthToMeanDiagonal;
            result.lengthToMeanDiagonalB = b.lengthToMeanDiagonal;
            result.radialProfileA = a.radialProfile;
            result.radialProfileB = b.radialProfile;
        } else {
            result.errorMessage = "Mesh analysis returned invalid bounds.";
        }
    }
    if (bus)
        bus->publish(result);
}

} // namespace headanalysis::trigonocephaly

// Once built, the trigonocephaly and dynamic slice tools already answer requests; the other two
// stay silent until subscribeToEvents is called.
HeadAnalysisBackendTools::HeadAnalysisBackendTools(EventBus* bus)
    : trigonocephaly(std::make_unique<headanalysis::trigonocephaly::TrigonocephalyBackendTool>(bus))
    , dynamicSlice(std::make_unique<DynamicSliceBackendTool>(bus))
    , asymmetry(std::make_unique<headanalysis::asymmetry::AsymmetryBackendTool>(bus))
    , anthropometry(std::make_unique<headanalysis::basicanthropometry::BasicAnthropometryBackendTool>(bus))
{
    dynamicSlice->subscribeToEvents();
}

// May be called again, since each tool gives up its earlier subscription first.
void HeadAnalysisBackendTools::subscribeToEvents()
{
    asymmetry->subscribeToEvents();
    anthropometry->subscribeToEvents();
}

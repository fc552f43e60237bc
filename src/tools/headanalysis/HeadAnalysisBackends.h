#pragma once

#include "tools/headanalysis/HeadAnalysisEvents.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class EventBus;

// The head analysis backends: calculators (stateless apart from their
// parameters, safe on any thread; they share only the slice caches) and the
// backend tools that answer their request event synchronously on the main
// thread with exactly one result event. Nothing is thrown to the bus.

namespace headanalysis::asymmetry {

struct AsymmetryMetrics {
    double diagonal1Mm = 0.0; ///< width at 60 degrees of the summary slice
    double diagonal2Mm = 0.0; ///< width at 120 degrees
    double diagonalDifferenceMm = 0.0; ///< longer minus shorter
    double cvaiPercent = 0.0; ///< difference / shorter x 100
    bool valid = false; ///< a summary slice with positive diagonals exists
};

class AsymmetryCalculator {
public:
    /// Diagonals and CVAI of the mesh's widest slice (cached scan).
    AsymmetryMetrics calculate(vtkSmartPointer<vtkPolyData> mesh) const;
};

class AsymmetryBackendTool {
public:
    explicit AsymmetryBackendTool(EventBus* bus);
    ~AsymmetryBackendTool();
    AsymmetryBackendTool(const AsymmetryBackendTool&) = delete;
    AsymmetryBackendTool& operator=(const AsymmetryBackendTool&) = delete;

    /// (Re)subscribes `handleRequest` to AsymmetryCalculationRequestedEvent.
    void subscribeToEvents();
    void handleRequest(const AsymmetryCalculationRequestedEvent& request);

private:
    EventBus* bus = nullptr;
    AsymmetryCalculator calculator;
    std::uint64_t subscriptionId = 0;
};

} // namespace headanalysis::asymmetry

namespace headanalysis::basicanthropometry {

struct AnthropometryMetrics {
    double lengthMm = 0.0; ///< front-back (AP)
    double widthMm = 0.0; ///< left-right (ML)
    double circumferenceMm = 0.0;
    double cephalicIndex = 0.0; ///< width / length x 100
    bool valid = false; ///< width and length positive
};

class BasicAnthropometryCalculator {
public:
    /// From the widest slice when there is one; otherwise the circumference
    /// of the widest of 25 levels, length and width of the longest slice
    /// front to back, else of the bounds.
    AnthropometryMetrics calculate(vtkSmartPointer<vtkPolyData> mesh) const;
    /// The slice of largest AP length from 20 % to 80 % of the height above
    /// the percentile base, every 2 mm, among slices of at least 100 mm
    /// perimeter; invalid when none qualifies.
    SliceMetrics scanLongestApSlice(vtkSmartPointer<vtkPolyData> mesh) const;
};

class BasicAnthropometryBackendTool {
public:
    explicit BasicAnthropometryBackendTool(EventBus* bus);
    ~BasicAnthropometryBackendTool();
    BasicAnthropometryBackendTool(const BasicAnthropometryBackendTool&) = delete;
    BasicAnthropometryBackendTool& operator=(const BasicAnthropometryBackendTool&) = delete;

    void subscribeToEvents();
    void handleRequest(const BasicAnthropometryCalculationRequestedEvent& request);

private:
    EventBus* bus = nullptr;
    BasicAnthropometryCalculator calculator;
    std::uint64_t subscriptionId = 0;
};

} // namespace headanalysis::basicanthropometry

/// One mesh's slice at a height above its own base; all zero when invalid.
struct DynamicSliceMetrics {
    double baseZ = 0.0;
    double heightMm = 0.0;
    double cutZ = 0.0;
    double perimeterMm = 0.0;
    double apLengthMm = 0.0;
    double mlWidthMm = 0.0;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    std::vector<headanalysis::ContourPoint2> contour;
};

class DynamicSliceCalculator {
public:
    DynamicSliceMetrics calculate(vtkSmartPointer<vtkPolyData> mesh, double heightMm) const;
};

class DynamicSliceBackendTool {
public:
    explicit DynamicSliceBackendTool(EventBus* bus);
    ~DynamicSliceBackendTool();
    DynamicSliceBackendTool(const DynamicSliceBackendTool&) = delete;
    DynamicSliceBackendTool& operator=(const DynamicSliceBackendTool&) = delete;

    void subscribeToEvents();
    void handleRequest(const DynamicSliceCalculationRequestedEvent& request);

private:
    EventBus* bus = nullptr;
    DynamicSliceCalculator calculator;
    std::uint64_t subscriptionId = 0;
};

namespace headanalysis::trigonocephaly {

struct TrigonocephalyMetrics {
    bool valid = false;
    double frontalAngleDeg = 0.0; ///< angle at the most anterior point between the two arms
    double widthToMeanDiagonal = 0.0;
    double armChordRatio = 0.0; ///< distance between the arm ends / (2 x arm length)
    double lengthToWidth = 0.0;
    double lengthToMeanDiagonal = 0.0;
    /// Centroid distances at 180, 150, ..., 0 degrees, over the largest.
    std::vector<double> radialProfile;
};

class TrigonocephalyCalculator {
public:
    struct Parameters {
        double sliceHeightMm = 40.0; ///< above the percentile base
        double armLengthMm = 30.0; ///< along the contour from the apex; at least 1
    };
    explicit TrigonocephalyCalculator(const Parameters& parameters);
    TrigonocephalyMetrics calculate(vtkSmartPointer<vtkPolyData> mesh) const;

private:
    Parameters parameters;
};

class TrigonocephalyBackendTool {
public:
    /// Subscribes `handleRequest` at once (slice 40 mm, arms 30 mm).
    explicit TrigonocephalyBackendTool(EventBus* bus);
    ~TrigonocephalyBackendTool();
    TrigonocephalyBackendTool(const TrigonocephalyBackendTool&) = delete;
    TrigonocephalyBackendTool& operator=(const TrigonocephalyBackendTool&) = delete;

    void handleRequest(const TrigonocephalyCalculationRequestedEvent& request);

private:
    EventBus* bus = nullptr;
    TrigonocephalyCalculator calculator;
    std::uint64_t subscriptionId = 0;
};

} // namespace headanalysis::trigonocephaly

/// The four head analysis backends of a head analysis workspace, created in
/// a fixed order with the workspace bus: the trigonocephaly tool (subscribed
/// at once), the dynamic slice tool (subscribed right after), then the
/// asymmetry and anthropometry tools, which `subscribeToEvents` subscribes
/// when the workspace registers its events. Destruction unsubscribes all.
struct HeadAnalysisBackendTools {
    explicit HeadAnalysisBackendTools(EventBus* bus);
    void subscribeToEvents();

    std::unique_ptr<headanalysis::trigonocephaly::TrigonocephalyBackendTool> trigonocephaly;
    std::unique_ptr<DynamicSliceBackendTool> dynamicSlice;
    std::unique_ptr<headanalysis::asymmetry::AsymmetryBackendTool> asymmetry;
    std::unique_ptr<headanalysis::basicanthropometry::BasicAnthropometryBackendTool> anthropometry;
};

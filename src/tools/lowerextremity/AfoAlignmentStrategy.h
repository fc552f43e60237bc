#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

/// Outcome of an alignment method. `matrix` is row-major (element [r][c] at
/// 4r + c) and maps scan coordinates to the aligned frame; the identity
/// unless `ok`. `message` is the translated text of the outcome key.
struct AfoAlignResult {
    bool ok = false;
    std::string message;
    std::array<double, 16> matrix {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

/// A method that brings a foot scan into the workspace frame from picked
/// landmarks. Pure computation; any thread.
class IAfoAlignmentStrategy {
public:
    using Point = std::array<double, 3>;
    virtual ~IAfoAlignmentStrategy() = default;
    virtual int requiredPointCount() const = 0;
    /// One label per landmark, in pick order.
    virtual std::vector<std::string> pointLabels() const = 0;
    virtual const char* name() const = 0;
    /// `points` in pick order, `meshCentroid` the mean of the scan's vertices (mm).
    virtual AfoAlignResult align(const std::vector<Point>& points, const Point& meshCentroid) const = 0;
};

/// The plantar plane through the first and fifth metatarsal heads and the
/// heel becomes z = 0 with the landmark centroid at the origin, +Z towards the
/// scan's body (the mesh centroid side), +Y from the heel to the metatarsal
/// midpoint and +X = Y x Z. The map is rigid. Fails with "ort_afo_align_need_3_points",
/// "ort_afo_align_collinear" (plane normal shorter than 1e-9) or
/// "ort_afo_align_forward_ambiguous" (in-plane forward shorter than 1e-9).
class FootPlaneAlignmentStrategy final : public IAfoAlignmentStrategy {
public:
    int requiredPointCount() const override { return 3; }
    std::vector<std::string> pointLabels() const override;
    const char* name() const override;
    AfoAlignResult align(const std::vector<Point>& points, const Point& meshCentroid) const override;
};

/// The strategy of a workspace: the foot plane for exactly "AFO" and
/// "Insoles", none for any other name.
std::unique_ptr<IAfoAlignmentStrategy> createAfoAlignmentStrategy(const std::string& workspaceName);

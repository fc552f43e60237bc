#pragma once

#include "tools/hsd/geometry/HelmetLinesService.h"
#include "tools/trimline/LegTrimLineService.h"
#include "tools/trimline/SoleOutline.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class IMeshModule;
class vtkPolyData;

namespace insoles {
class IFootFrameSource;
}

/// What one trim-line generation came to.
struct TrimLineResult {
    std::vector<std::array<double, 3>> points; ///< closed loop, no repeated closing point
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
    bool hasCircle = false;
    std::array<double, 3> circleCentre {0, 0, 0};
    std::array<double, 3> circleNormal {0, 0, 1}; ///< unit
    bool keepOwnStatus = false; ///< on success show statusKey rather than the target layer's text
};

/// The translation keys a strategy reports its states with.
struct TrimLineStatusKeys {
    std::string cleared;
    std::string removed;
    std::string notReady;
    std::string pickPrompt;
    std::string referenceSet;
};

/// How one workspace builds its trim loop.
class ITrimLineStrategy {
public:
    virtual ~ITrimLineStrategy() = default;
    virtual int requiredReferenceCount() const = 0;
    /// The panel's values in its order; a shorter list leaves the rest unchanged.
    virtual void setParameters(const std::vector<double>& values) = 0;
    virtual TrimLineResult generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& references)
        = 0;
    virtual const TrimLineStatusKeys& statusKeys() const = 0;
};

/// Helmet lines from the head markers (both ears required) plus a crown circle.
class HelmetTrimLineStrategy : public ITrimLineStrategy {
public:
    explicit HelmetTrimLineStrategy(IMeshModule* scene);

    int requiredReferenceCount() const override { return 0; }
    /// Ten values: ear pocket depth [26, 60], ear pocket width [18, 40],
    /// corner steepness, forehead height [12, 45], forehead width, nape
    /// height [-20, 35], relax iterations, relax blend, front notch depth,
    /// front notch width. Relaxing is switched on afterwards in every case.
    void setParameters(const std::vector<double>& values) override;
    /// References are ignored: the landmarks are the scene's head markers
    /// (ears 3 and 4; front 5, else 1, else the first 0; back 2).
    TrimLineResult generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& references) override;
    const TrimLineStatusKeys& statusKeys() const override { return keys_; }

    const TrimParams& params() const { return params_; }

private:
    IMeshModule* scene_ = nullptr;
    TrimParams params_;
    TrimLineStatusKeys keys_;
};

/// Patellar-tendon-bearing line of a leg from one reference point below the knee.
class LegTrimLineStrategy : public ITrimLineStrategy {
public:
    LegTrimLineStrategy();

    int requiredReferenceCount() const override { return 1; }
    /// Six values: base offset (% of the model height), front, side and back
    /// heights, back dip (mm), smoothing iterations (truncated). The line
    /// always has 12 control points.
    void setParameters(const std::vector<double>& values) override;
    /// The first reference is the picked point below the knee; what
    /// LegTrimLineService::generate refuses gives the failed status.
    TrimLineResult generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& references) override;
    const TrimLineStatusKeys& statusKeys() const override { return keys_; }

    const LegTrimParams& params() const { return params_; }

private:
    LegTrimParams params_;
    TrimLineStatusKeys keys_;
};

/// Insole outline from the foot's footprint, in the frame of the foot
/// landmarks when they are placed, else in the mesh's bounding-box frame
/// (y heel to toe, z up), projected onto the scan from above.
class InsoleTrimLineStrategy : public ITrimLineStrategy {
public:
    /// `footFrames` (not owned) may be null: the outline is then estimated.
    explicit InsoleTrimLineStrategy(const insoles::IFootFrameSource* footFrames);

    int requiredReferenceCount() const override { return 0; }
    /// Six values: length mode (rounded, 0 three-quarter, 1 sulcus, 2 full),
    /// allowance (mm), three-quarter setback (mm), sulcus advance (mm),
    /// control points (rounded, [8, 96]), footprint height (mm, at least 1).
    /// A value that is not finite keeps its setting.
    void setParameters(const std::vector<double>& values) override;
    /// References are ignored. The scan's far points (a stray scanner vertex;
    /// geom::withoutFarPoints) are left out; a scan with a point that is not
    /// finite or outside the shared bounds, a foot frame that is not finite,
    /// running out of memory or a line that is not finite give the failed status.
    TrimLineResult generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& references) override;
    const TrimLineStatusKeys& statusKeys() const override { return keys_; }

    const soleoutline::OutlineParams& params() const { return params_; }

private:
    const insoles::IFootFrameSource* footFrames_ = nullptr;
    soleoutline::OutlineParams params_;
    TrimLineStatusKeys keys_;
};

/// The strategy of a trim-line kind: 1 helmet, 2 leg, 3 insole (over
/// `footFrames`, which may be null); none for any other kind.
std::unique_ptr<ITrimLineStrategy> createTrimLineStrategy(
    int kind, IMeshModule* scene, const insoles::IFootFrameSource* footFrames = nullptr);

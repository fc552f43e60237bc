#pragma once

#include "tools/trimline/LegTrimLineService.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

/// Trim lines generated for the mould loop; `message` is already translated.
struct MoldTrimLineResult {
    std::vector<std::vector<std::array<double, 3>>> loops; ///< each closed, first point not repeated
    /// Per loop when given (else empty): a surface point on the side of the
    /// loop the mould keeps. A loop around a limb has no inside its own
    /// markers could point to: their mean lies on the limb's axis, as near to
    /// one side of the loop as to the other.
    std::vector<std::array<double, 3>> keptSides;
    bool ok = false;
    std::string message; ///< UTF-8 text in the current language
};

/// How a workspace turns picked landmarks into mould trim lines.
class IMoldTrimLineStrategy {
public:
    virtual ~IMoldTrimLineStrategy() = default;
    virtual int requiredReferenceCount() const = 0;
    /// The panel's values in order; missing entries keep their setting, extra ones are ignored.
    virtual void setParameters(const std::vector<double>& values) = 0;
    /// Never throws; failures come back with `ok` false and a message.
    virtual MoldTrimLineResult generate(
        vtkPolyData* mesh, const std::vector<std::array<double, 3>>& landmarks)
        = 0;
    virtual const char* name() const = 0;
    /// Translation keys of the landmarks in picking order.
    virtual std::vector<std::string> referenceLabelKeys() const = 0;
};

/// Most points of an AFO mould line.
inline constexpr int kMaxAfoMoldControlPoints = 4096;

/// Settings of the AFO mould line (mm unless stated).
struct AfoMoldSettings {
    double topDrop = 20.0; ///< top edge below the fibular head, along the leg axis
    double anteriorShift = 15.0; ///< solid: ankle points in front of each malleolus
    double toeExtension = 10.0; ///< toe point beyond the metatarsal heads' midpoint
    int controlPoints = 18; ///< of the finished line; at least 8
    double posteriorShift = 18.0; ///< leaf spring: ankle points behind the malleolar midpoint
    double strutHalfWidth = 12.0; ///< leaf spring: half width of the ankle strut
};

/// The seven-point control polygon of an AFO line from the landmarks medial
/// malleolus, lateral malleolus, fibular head, first and fifth metatarsal
/// heads (only the first five are read; the caller supplies at least five).
/// `type` 1 is a posterior leaf spring, anything else a solid AFO. The leg
/// axis falls back to +z and the mediolateral axis to +x when degenerate.
std::array<std::array<double, 3>, 7> afoMoldControlPolygon(
    const std::vector<std::array<double, 3>>& landmarks, int type, const AfoMoldSettings& settings);

/// AFO mould line from five landmarks: the control polygon densified,
/// relaxed onto the surface and resampled. Refused (`ok` false with the
/// failure message) for a mesh with a point that is not finite or outside
/// the shared bounds (scene/GeometryInputChecks.h), a landmark that is not
/// finite or beyond them, a setting that is not finite or beyond ±kMaxExtentMm
/// and more than kMaxAfoMoldControlPoints points.
class AfoMoldTrimLineStrategy : public IMoldTrimLineStrategy {
public:
    explicit AfoMoldTrimLineStrategy(int type);

    int requiredReferenceCount() const override { return 5; }
    /// top drop, anterior shift, toe extension, control points (truncated,
    /// below 9 gives 8; not finite keeps the setting), posterior shift, strut half width.
    void setParameters(const std::vector<double>& values) override;
    MoldTrimLineResult generate(
        vtkPolyData* mesh, const std::vector<std::array<double, 3>>& landmarks) override;
    const char* name() const override { return type_ == 1 ? "AFO PLS" : "AFO Solid"; }
    std::vector<std::string> referenceLabelKeys() const override;

    int type() const { return type_; }
    const AfoMoldSettings& settings() const { return settings_; }

private:
    int type_ = 0;
    AfoMoldSettings settings_;
};

/// Lower-leg mould line from one reference point below the knee; refuses
/// what LegTrimLineService::generate refuses. The side it keeps is the
/// distal one: its kept-side point is the centre of the face lowest along
/// +Z (the leg's axis as the line service takes it), so the mould raises
/// the band between the line and the proximal rim.
class LegMoldTrimLineStrategy : public IMoldTrimLineStrategy {
public:
    int requiredReferenceCount() const override { return 1; }
    /// offset %, front, side, back, back dip, smoothing iterations (truncated).
    void setParameters(const std::vector<double>& values) override;
    MoldTrimLineResult generate(
        vtkPolyData* mesh, const std::vector<std::array<double, 3>>& landmarks) override;
    const char* name() const override { return "LE Bacak PTB"; }
    std::vector<std::string> referenceLabelKeys() const override
    {
        return {"ort_mold_ref_below_knee_anterior"};
    }

    const LegTrimParams& params() const { return params_; }

private:
    LegTrimParams params_;
};

/// "AFO" gives a solid AFO strategy, "Lower Extremity" the leg strategy
/// (names compared exactly); none otherwise.
std::unique_ptr<IMoldTrimLineStrategy> createMoldTrimLineStrategy(const std::string& workspaceName);

/// An AFO strategy of `type` (1 posterior leaf spring, else solid) with default settings.
std::unique_ptr<AfoMoldTrimLineStrategy> createAfoMoldTrimLineStrategy(int type);

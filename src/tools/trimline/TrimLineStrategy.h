#pragma once

#include "tools/hsd/HelmetLinesService.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class IMeshModule;
class vtkPolyData;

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

/// The strategy of a trim-line kind (1 helmet); none for the others. The leg
/// and insole kinds have no strategy yet.
std::unique_ptr<ITrimLineStrategy> createTrimLineStrategy(int kind, IMeshModule* scene);

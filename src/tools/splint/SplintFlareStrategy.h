#pragma once

#include <memory>
#include <string>

/// The defaults a newly picked flare segment starts with, chosen by the
/// workspace the flare tool serves.
class ISplintFlareStrategy {
public:
    virtual ~ISplintFlareStrategy() = default;
    /// Flare angle of a new segment, degrees.
    virtual double defaultAngleDeg() const = 0;
    /// Flare depth of a new segment, mm.
    virtual double defaultOffsetMm() const = 0;
    virtual const char* name() const = 0;
};

/// Lower-extremity shells: 15 degrees, 15 mm.
class LESplintFlareStrategy : public ISplintFlareStrategy {
public:
    double defaultAngleDeg() const override { return 15.0; }
    double defaultOffsetMm() const override { return 15.0; }
    const char* name() const override { return "LE"; }
};

/// Splints, AFOs and every other workspace: 15 degrees, 8 mm.
class StandardSplintFlareStrategy : public ISplintFlareStrategy {
public:
    double defaultAngleDeg() const override { return 15.0; }
    double defaultOffsetMm() const override { return 8.0; }
    const char* name() const override { return "Standard"; }
};

/// The lower-extremity strategy for the workspace name "Lower Extremity"
/// (ASCII case ignored, nothing else), the standard one otherwise. Never null.
std::unique_ptr<ISplintFlareStrategy> createSplintFlareStrategy(const std::string& workspaceName);

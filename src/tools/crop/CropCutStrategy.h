#pragma once

#include <memory>
#include <string>

#include "tools/cut/CropCutKind.h"

/// What the crop offers in one workspace and how it orders a cut's regions.
/// Stateless; the crop handler holds one and replaces it on every workspace
/// selection.
class ICropCutStrategy {
public:
    virtual ~ICropCutStrategy() = default;
    /// Whether the circle (section-plane) crop is offered.
    virtual bool supportsCircleCut() const = 0;
    virtual const char* name() const = 0;
    virtual CropCutKind kind() const = 0;
};

class StandardCropCutStrategy : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return false; }
    const char* name() const override { return "Standard"; }
    CropCutKind kind() const override { return CropCutKind::Standard; }
};

class InsolesCropCutStrategy : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return false; }
    const char* name() const override { return "Insoles"; }
    CropCutKind kind() const override { return CropCutKind::Insoles; }
};

class HsdCropCutStrategy : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return true; }
    const char* name() const override { return "HSD"; }
    CropCutKind kind() const override { return CropCutKind::Hsd; }
};

/// The strategy for a workspace display name, compared whole and without
/// regard to ASCII case: "insoles" and "head socket design" select their
/// strategies, anything else (also "") the standard one. Never null.
std::unique_ptr<ICropCutStrategy> createCropCutStrategy(const std::string& workspaceName);

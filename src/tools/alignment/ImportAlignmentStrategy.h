#pragma once

#include <memory>
#include <string>

/// How a freshly loaded scan is oriented in one workspace.
class IImportAlignmentStrategy {
public:
    virtual ~IImportAlignmentStrategy() = default;
    /// Whether the scan is turned onto its principal axes.
    virtual bool appliesPrincipalAxes() const = 0;
    /// Name for logs: "PreserveOrientation", "PCA+WiderEndUp" or "PCA".
    virtual std::string name() const = 0;
    /// Whether the wider end of the scan is turned up after the alignment.
    virtual bool widerEndUp() const = 0;
};

/// The head workspaces: the scan keeps the orientation it was captured in.
class PreserveOrientationImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool appliesPrincipalAxes() const override { return false; }
    std::string name() const override { return "PreserveOrientation"; }
    bool widerEndUp() const override { return false; }
};

/// Lower Extremity: principal axes with the wide (proximal) end up.
class LeImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool appliesPrincipalAxes() const override { return true; }
    std::string name() const override { return "PCA+WiderEndUp"; }
    bool widerEndUp() const override { return true; }
};

/// Every other workspace: principal axes only.
class PcaImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool appliesPrincipalAxes() const override { return true; }
    std::string name() const override { return "PCA"; }
    bool widerEndUp() const override { return false; }
};

/// The strategy for a workspace name, compared in lower case: "head socket
/// analyses" and "head socket design" keep the orientation, "lower extremity"
/// aligns with the wider end up, any other name (the empty one included)
/// aligns to the principal axes. Only ASCII letters are lowered and nothing
/// is trimmed, so "Lower Extremity " (trailing blank) gives principal axes
/// only. Never null.
std::unique_ptr<IImportAlignmentStrategy> createImportAlignmentStrategy(const std::string& workspaceName);

#pragma once

#include <QWidget>

class HsdHingeTool;
class HsdHoleTool;
class HsdLidTool;
class QTabWidget;

/// The helmet assembly page: its own hole, lid and hinge panels as three tabs
/// ("Hole Creation", "Lid", "Hinge"). It has no signals or setters of its own;
/// the helmet connector wires the three panels like the Toolbox's own ones.
/// The hole panel keeps its construction values (no helmet preset here).
/// Main thread only.
class HelmetAssemblyTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetAssemblyTool(QWidget* parent = nullptr);

    QTabWidget* assemblyTabs() const { return assemblyTabs_; }
    HsdHoleTool* holeTool() const { return holeTool_; }
    HsdLidTool* lidTool() const { return lidTool_; }
    HsdHingeTool* hingeTool() const { return hingeTool_; }

private:
    QTabWidget* assemblyTabs_ = nullptr;
    HsdHoleTool* holeTool_ = nullptr;
    HsdLidTool* lidTool_ = nullptr;
    HsdHingeTool* hingeTool_ = nullptr;
};

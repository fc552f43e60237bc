#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "Selection" workspace: import a scan, select a region of its surface
/// and write the result as VTP. It has no tutorial (help shows the
/// coming-soon box) and counts as upper extremity for its tools.
class UESelectionWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit UESelectionWorkspace(QWidget* parent = nullptr);

    bool supportsToolboxDocking() const override { return true; }
};

/*
 * Builds one page of three tabs, creating the hole, lid and hinge panels itself and connecting
 * none of their signals here.
 */
#include "ui/components/tools/HelmetAssemblyTool.h"

#include "scene/Lang.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLidTool.h"

#include <QTabWidget>
#include <QVBoxLayout>

HelmetAssemblyTool::HelmetAssemblyTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    assemblyTabs_ = new QTabWidget(this);
    assemblyTabs_->setDocumentMode(true);
    holeTool_ = new HsdHoleTool(assemblyTabs_);
    lidTool_ = new HsdLidTool(assemblyTabs_);
    hingeTool_ = new HsdHingeTool(assemblyTabs_);
    // The order of these calls fixes the tab indexes: hole 0, lid 1, hinge 2. Each title is
    // translated once, at construction.
    assemblyTabs_->addTab(holeTool_, Lang::tr("tool_hsd_hole"));
    assemblyTabs_->addTab(lidTool_, Lang::tr("tool_hsd_lid"));
    assemblyTabs_->addTab(hingeTool_, Lang::tr("tool_hsd_hinge"));
    layout->addWidget(assemblyTabs_);
}

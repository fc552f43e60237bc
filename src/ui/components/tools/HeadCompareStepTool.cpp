#include "ui/components/tools/HeadCompareStepTool.h"

HeadCompareStepTool::HeadCompareStepTool(QWidget* parent)
    : QWidget(parent)
{
}

void HeadCompareStepTool::loadScanFile(int slot, const QString& path)
{
    if (slot == 0 || slot == 1)
        slots_[static_cast<std::size_t>(slot)] = path;
}

QString HeadCompareStepTool::scanFile(int slot) const
{
    return slot == 0 || slot == 1 ? slots_[static_cast<std::size_t>(slot)] : QString();
}

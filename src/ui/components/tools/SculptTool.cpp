#include "ui/components/tools/SculptTool.h"

SculptTool::SculptTool(QWidget* parent)
    : QWidget(parent)
{
}

void SculptTool::addBrushItem(int index, const QString& colourName, const QColor& colour)
{
    items_.append(BrushItem {index, colourName, colour});
}

void SculptTool::removeBrushItem(int index)
{
    if (index < 0 || index >= items_.size())
        return;
    items_.removeAt(index);
    for (int i = index; i < items_.size(); ++i)
        items_[i].index = i;
}

void SculptTool::selectBrushItem(int index)
{
    selected_ = index;
}

void SculptTool::applyBrushSettings(int index, int type, int size, const QColor& colour, int smoothingPasses,
    double strength, float transitionMultiplier, double x1, double x2, double k)
{
    shown_ = BrushSettings {
        index, type, size, colour, smoothingPasses, strength, transitionMultiplier, x1, x2, k};
}

void SculptTool::setModeSwitchVisible(bool visible)
{
    modeSwitchVisible_ = visible;
}

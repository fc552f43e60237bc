#include "ui/components/cranial/CranialTimelineBarWidget.h"

CranialTimelineBarWidget::CranialTimelineBarWidget(QWidget* parent)
    : QWidget(parent)
{
}

void CranialTimelineBarWidget::setActivePhase(int phaseIndex)
{
    if (phaseIndex == m_activePhase)
        return;
    m_activePhase = phaseIndex;
    updateGeometry();
    update();
}

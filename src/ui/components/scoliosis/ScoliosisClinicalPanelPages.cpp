#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// The builders of pages 2-7 of the clinical panel (pages 0 and 1 are in
// ScoliosisClinicalPanelLandmarks.cpp). Each page is a titled section with the
// page's status line, its "How to?" help and a final stretch; the page
// controls are added to these frames.

namespace scoliosis::ui {

QVBoxLayout* ScoliosisClinicalPanel::newPageLayout()
{
    auto* layout = new QVBoxLayout(new QWidget);
    layout->setContentsMargins(4, 4, 4, 4);
    return layout;
}

QWidget* ScoliosisClinicalPanel::createBasicPage(int page, const char* titleKey)
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();
    auto* section = new QGroupBox(Lang::tr(titleKey), content);
    auto* sectionLayout = new QVBoxLayout(section);
    QLabel* status = makeStatusLabel(section);
    sectionLayout->addWidget(status);
    pageStatusLabels_[static_cast<std::size_t>(page)] = status;
    layout->addWidget(section);
    layout->addWidget(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(page), content));
    layout->addStretch(1);
    return content;
}

QWidget* ScoliosisClinicalPanel::createAnalysisPage()
{
    return createBasicPage(2, "tool_scoliosis_analysis");
}

QWidget* ScoliosisClinicalPanel::createDesignPage()
{
    return createBasicPage(3, "tool_scoliosis_design");
}

QWidget* ScoliosisClinicalPanel::createPadsPage()
{
    return createBasicPage(4, "tool_scoliosis_pads");
}

QWidget* ScoliosisClinicalPanel::createTrimPage()
{
    return createBasicPage(5, "tool_scoliosis_trimline");
}

QWidget* ScoliosisClinicalPanel::createCustomPage()
{
    return createBasicPage(6, "tool_scoliosis_custom");
}

QWidget* ScoliosisClinicalPanel::createFinalPage()
{
    return createBasicPage(7, "tool_scoliosis_final");
}

} // namespace scoliosis::ui

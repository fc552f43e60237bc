#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// The frame shared by pages 2-7 of the clinical panel: a titled section with
// the page's status line, its "How to?" help and a final stretch. Each page
// builder lives in a file of its own (ScoliosisClinicalPanel<Page>.cpp).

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

} // namespace scoliosis::ui

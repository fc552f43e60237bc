#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "ui/components/PanelStyles.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace scoliosis::ui {

namespace {

/// The scoliosis steps, one page each, in step order.
constexpr const char* kStepIds[] = {"import",          "spine_alignment",    "scoliosis_analysis",
                                    "scoliosis_design", "scoliosis_pads",     "scoliosis_trimline",
                                    "scoliosis_custom", "scoliosis_final"};

} // namespace

ScoliosisClinicalPanel::ScoliosisClinicalPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scoliosisClinicalPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_pages = new QStackedWidget(this);
    for (const char* stepId : kStepIds) {
        auto* page = new QLabel(m_pages);
        page->setObjectName(QStringLiteral("scoliosisPageTitle"));
        page->setProperty("stepId", QString::fromLatin1(stepId));
        page->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_pages->addWidget(page);
    }
    layout->addWidget(m_pages);
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] { retranslate(); });
    retranslate();
    applyStyle();
}

void ScoliosisClinicalPanel::setCurrentStep(int index)
{
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
    m_currentStep = index;
    update();
}

void ScoliosisClinicalPanel::setDarkMode(bool enabled)
{
    m_darkMode = enabled;
    applyStyle();
}

void ScoliosisClinicalPanel::applyStyle()
{
    const QString text = m_darkMode ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    setStyleSheet(roundedPanelStyle(m_darkMode)
                  + QStringLiteral("QLabel#scoliosisPageTitle { color: %1; font-size: 16px; font-weight: 600; }")
                        .arg(text));
}

void ScoliosisClinicalPanel::retranslate()
{
    for (int i = 0; i < m_pages->count(); ++i) {
        auto* page = static_cast<QLabel*>(m_pages->widget(i));
        const QByteArray key = QByteArrayLiteral("tool_") + page->property("stepId").toString().toUtf8();
        page->setText(Lang::tr(key.constData()));
    }
}

} // namespace scoliosis::ui

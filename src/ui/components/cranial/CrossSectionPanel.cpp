#include "ui/components/cranial/CrossSectionPanel.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "ui/components/PanelStyles.h"

#include <QLabel>
#include <QVBoxLayout>

CrossSectionPanel::CrossSectionPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("crossSectionPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("crossSectionTitle"));
    layout->addWidget(m_title);
    layout->addStretch(1);
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] { retranslate(); });
    retranslate();
    applyStyle();
}

void CrossSectionPanel::setDarkMode(bool enabled)
{
    if (enabled == m_darkMode)
        return;
    m_darkMode = enabled;
    applyStyle();
}

void CrossSectionPanel::applyStyle()
{
    const QString text = m_darkMode ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    setStyleSheet(roundedPanelStyle(m_darkMode)
                  + QStringLiteral("QLabel#crossSectionTitle { color: %1; font-size: 16px; font-weight: 600; }")
                        .arg(text));
}

void CrossSectionPanel::retranslate()
{
    m_title->setText(Lang::tr("tool_hsd_cranial"));
}

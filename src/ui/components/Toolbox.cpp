#include "ui/components/Toolbox.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "ui/components/PanelStyles.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCardName = QStringLiteral("toolPageCard");

QString descriptionOf(const QString& toolId)
{
    const QByteArray key = QByteArrayLiteral("tooldesc_") + toolId.toUtf8();
    const QString text = Lang::tr(key.constData());
    return text == QString::fromUtf8(key) ? QString() : text;
}

} // namespace

Toolbox::Toolbox(QWidget* parent)
    : QStackedWidget(parent)
{
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] { retranslatePages(); });
}

void Toolbox::setToolIds(const QStringList& ids)
{
    ++m_generation;
    m_pendingStep = -1;
    while (count() > 0) {
        QWidget* page = widget(0);
        removeWidget(page);
        page->deleteLater();
    }
    m_toolIds = ids;
    if (ids.isEmpty())
        return;
    addWidget(buildPage(ids.first()));
    setCurrentIndex(0);
    if (ids.size() > 1) {
        const int generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] { buildNextPage(generation); });
    }
}

void Toolbox::buildNextPage(int generation)
{
    if (generation != m_generation || count() >= m_toolIds.size())
        return;
    addWidget(buildPage(m_toolIds.at(count())));
    if (m_pendingStep >= 0 && m_pendingStep < count()) {
        const int step = m_pendingStep;
        m_pendingStep = -1;
        showStep(step);
    }
    if (count() < m_toolIds.size())
        QTimer::singleShot(0, this, [this, generation] { buildNextPage(generation); });
}

void Toolbox::showStep(int index)
{
    if (index < 0)
        return;
    if (index >= count()) {
        m_pendingStep = index;
        return;
    }
    setCurrentIndex(index);
    QWidget* page = widget(index);
    page->show();
    page->update();
}

void Toolbox::setDockedMode(bool docked)
{
    if (docked == m_docked)
        return;
    m_docked = docked;
    for (int i = 0; i < count(); ++i)
        stylePage(widget(i));
}

void Toolbox::setDarkMode(bool enabled)
{
    m_darkMode = enabled;
    for (int i = 0; i < count(); ++i)
        stylePage(widget(i));
}

void Toolbox::resubscribeRingTool() {}

QWidget* Toolbox::buildPage(const QString& toolId)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("toolPage:%1").arg(toolId));
    page->setProperty("toolId", toolId);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    auto* card = new QWidget(page);
    card->setObjectName(kCardName);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(8);
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("toolTitle"));
    auto* description = new QLabel(card);
    description->setObjectName(QStringLiteral("toolDescription"));
    description->setWordWrap(true);
    cardLayout->addWidget(title);
    cardLayout->addWidget(description);
    cardLayout->addStretch(1);
    pageLayout->addWidget(card);

    const QByteArray titleKey = QByteArrayLiteral("tool_") + toolId.toUtf8();
    title->setText(Lang::tr(titleKey.constData()));
    description->setText(descriptionOf(toolId));
    stylePage(page);
    return page;
}

void Toolbox::stylePage(QWidget* page)
{
    auto* card = page->findChild<QWidget*>(kCardName);
    if (!card)
        return;
    const int margin = m_docked ? 0 : 8;
    card->layout()->setContentsMargins(margin, margin, margin, margin);
    const QString text = m_darkMode ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    const QString muted = m_darkMode ? QStringLiteral("#94a3b8") : QStringLiteral("#64748b");
    card->setStyleSheet(roundedPanelStyle(m_darkMode)
                        + QStringLiteral("QLabel#toolTitle { color: %1; font-size: 16px; font-weight: 600; }"
                                         "QLabel#toolDescription { color: %2; font-size: 13px; }")
                              .arg(text, muted));
}

void Toolbox::retranslatePages()
{
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        const QString toolId = page->property("toolId").toString();
        if (auto* title = page->findChild<QLabel*>(QStringLiteral("toolTitle"))) {
            const QByteArray key = QByteArrayLiteral("tool_") + toolId.toUtf8();
            title->setText(Lang::tr(key.constData()));
        }
        if (auto* description = page->findChild<QLabel*>(QStringLiteral("toolDescription")))
            description->setText(descriptionOf(toolId));
    }
}

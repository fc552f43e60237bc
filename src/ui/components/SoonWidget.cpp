/*
 * Builds a fixed page in its constructor, a title label over a wrapper widget holding the badge;
 * the widgets are owned through their parents, so no members are needed.
 */
#include "ui/components/SoonWidget.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"

#include <QLabel>
#include <QVBoxLayout>

SoonWidget::SoonWidget(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(pageBackgroundStyle(false));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setStyleSheet(toolPageTitleStyle(false));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);

    auto* card = new QWidget(this);
    // applyToolPageTheme gives direct children with a layout the card sheet unless they carry this
    // name.
    card->setObjectName(QStringLiteral("noCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->setAlignment(Qt::AlignCenter);
    auto* badge
        = new QLabel(Lang::toUpperForLanguage(Lang::tr("settings_soon"), Lang::currentLanguage()), card);
    badge->setStyleSheet(soonLabelStyle());
    badge->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(badge);
    layout->addWidget(card);
    // Takes up the spare height below the badge, keeping title and badge together.
    layout->addStretch();
}

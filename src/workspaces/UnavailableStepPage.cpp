/*
 * Builds a centred page of title, message and close button, and fills in all texts through
 * retranslate(), so that construction and a language change share one path.
 */
#include "workspaces/UnavailableStepPage.h"

#include "scene/Lang.h"
#include "workspaces/WorkspaceModel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

UnavailableStepPage::UnavailableStepPage(const QString& toolId, WorkspaceModel* model, QWidget* parent)
    : QWidget(parent)
    , m_toolId(toolId)
{
    setObjectName(QStringLiteral("unavailableStepPage:%1").arg(toolId));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("unavailableStepTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("unavailableStepMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("unavailableStepClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The page does not own the model. The guarded pointer turns null when the model is destroyed,
    // so a later click does nothing instead of reaching a dead object; a null model behaves the
    // same.
    QPointer<WorkspaceModel> guarded(model);
    connect(m_close, &QPushButton::clicked, this, [guarded] {
        if (guarded)
            Q_EMIT guarded->exitRequested();
    });
    retranslate();
}

void UnavailableStepPage::retranslate()
{
    // A tool id of "crop" gives the key "tool_crop". The byte array is a named variable so that
    // the pointer from constData() stays valid during the lookup.
    const QByteArray titleKey = QByteArrayLiteral("tool_") + m_toolId.toUtf8();
    m_title->setText(Lang::tr(titleKey.constData()));
    m_message->setText(Lang::tr("step_not_available_yet"));
    m_close->setText(Lang::tr("common_close"));
}

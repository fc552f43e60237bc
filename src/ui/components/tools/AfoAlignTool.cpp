/*
 * Builds the foot alignment panel and turns button clicks into request signals, without computing
 * any alignment itself. Pick clicks first mark their button through setActivePick and then emit;
 * Align, Clear and the gizmo button clear the marks before emitting. Results come back through
 * setAlignState, which controls the Align button and the status line. The checked states of the
 * three pick buttons are the only record of which pick is active.
 */
#include "ui/components/tools/AfoAlignTool.h"

#include "scene/Lang.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Styles only the checked state, so an unchecked pick button keeps the look it inherits.
const char* const kAfoPickStyle
    = "QPushButton:checked { background-color: #2d7ff9; color: white; font-weight: bold; }";

QPushButton* makeAfoPickButton(const char* key, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(Lang::tr(key), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // Being checkable lets the button show the active pick, but Qt then also toggles it on each
    // click, before clicked is emitted.
    button->setCheckable(true);
    button->setStyleSheet(QString::fromLatin1(kAfoPickStyle));
    return button;
}

} // namespace

AfoAlignTool::AfoAlignTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    auto* subtitle = new QLabel(Lang::tr("ort_afo_align_subtitle"), this);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* landmarks = new QGroupBox(Lang::tr("ort_afo_align_landmarks_group"), this);
    auto* landmarksLayout = new QVBoxLayout(landmarks);
    pickFirst_
        = makeAfoPickButton("ort_afo_pick_first_metatarsal", "tutorial.afoAlign.pickM1Button", landmarks);
    pickFifth_
        = makeAfoPickButton("ort_afo_pick_fifth_metatarsal", "tutorial.afoAlign.pickM5Button", landmarks);
    pickHeel_ = makeAfoPickButton("ort_afo_pick_heel", "tutorial.afoAlign.pickHeelButton", landmarks);
    landmarksLayout->addWidget(pickFirst_);
    landmarksLayout->addWidget(pickFifth_);
    landmarksLayout->addWidget(pickHeel_);
    layout->addWidget(landmarks);

    // Created without a parent; addLayout below hands it to the panel's layout, which then owns
    // it. The same holds for gizmoRow.
    auto* actions = new QHBoxLayout();
    clearButton_ = new QPushButton(Lang::tr("common_clear"), this);
    alignButton_ = new QPushButton(Lang::tr("align"), this);
    alignButton_->setObjectName(QStringLiteral("tutorial.afoAlign.alignButton"));
    // Stays disabled until setAlignState is called with canAlign true.
    alignButton_->setEnabled(false);
    actions->addWidget(clearButton_);
    actions->addWidget(alignButton_);
    layout->addLayout(actions);

    // Starts with 0 of 3, using the same text key as setAlignState, so the wording does not change
    // at the first update.
    statusLabel_ = new QLabel(Lang::tr("ort_afo_align_points_picked").arg(0).arg(3), this);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    auto* fineTune = new QGroupBox(Lang::tr("ort_afo_align_fine_tune_group"), this);
    auto* fineTuneLayout = new QVBoxLayout(fineTune);
    auto* gizmoHint = new QLabel(Lang::tr("ort_afo_align_gizmo_hint"), fineTune);
    gizmoHint->setWordWrap(true);
    fineTuneLayout->addWidget(gizmoHint);
    auto* gizmoRow = new QHBoxLayout();
    gizmoButton_ = new QPushButton(Lang::tr("ort_afo_align_open_gizmo"), fineTune);
    finishButton_ = new QPushButton(Lang::tr("ort_afo_align_gizmo_finish"), fineTune);
    gizmoRow->addWidget(gizmoButton_);
    gizmoRow->addWidget(finishButton_);
    fineTuneLayout->addLayout(gizmoRow);
    layout->addWidget(fineTune);
    layout->addStretch(1);

    connect(pickFirst_, &QPushButton::clicked, this, [this] {
        // Clicking the button that is already active has just unchecked it; this checks it again,
        // so the pick stays marked and the request is sent once more. setChecked emits toggled but
        // not clicked, so the handler does not re-enter itself.
        setActivePick(0);
        Q_EMIT pickFirstMetatarsalRequested();
    });
    connect(pickFifth_, &QPushButton::clicked, this, [this] {
        setActivePick(1);
        Q_EMIT pickFifthMetatarsalRequested();
    });
    connect(pickHeel_, &QPushButton::clicked, this, [this] {
        setActivePick(2);
        Q_EMIT pickHeelRequested();
    });
    connect(alignButton_, &QPushButton::clicked, this, [this] {
        // Runs before the signal because directly connected slots execute inside the emit. If one
        // of them calls setActivePick, its choice must not be wiped afterwards.
        uncheckPickButtons();
        Q_EMIT alignRequested();
    });
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        uncheckPickButtons();
        Q_EMIT clearRequested();
    });
    connect(gizmoButton_, &QPushButton::clicked, this, [this] {
        uncheckPickButtons();
        Q_EMIT gizmoActivateRequested();
    });
    // Forwarded signal to signal: finishing leaves the pick buttons as they are.
    connect(finishButton_, &QPushButton::clicked, this, &AfoAlignTool::gizmoApplyRequested);
}

void AfoAlignTool::setActivePick(int index)
{
    // All three are set on every call, which keeps at most one checked. Making the buttons
    // auto-exclusive would break index -1, since Qt refuses to uncheck the checked button of an
    // exclusive group.
    pickFirst_->setChecked(index == 0);
    pickFifth_->setChecked(index == 1);
    pickHeel_->setChecked(index == 2);
}

void AfoAlignTool::uncheckPickButtons()
{
    setActivePick(-1);
}

void AfoAlignTool::setAlignState(int picked, int required, bool canAlign, const QString& message)
{
    alignButton_->setEnabled(canAlign);
    QString text = Lang::tr("ort_afo_align_points_picked").arg(picked).arg(required);
    // The message is appended after both arg calls, so a percent sign followed by a digit in it is
    // not taken for a placeholder.
    if (!message.isEmpty())
        text += QStringLiteral("  ") + message;
    statusLabel_->setText(text);
}

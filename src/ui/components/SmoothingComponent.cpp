/*
 * Two button groups that turn clicks into signals and show the state the host reports back. A
 * click passes a guard flag and the busy flag before it is emitted; the host then answers through
 * setBusy, flashSuccess and, for smoothing, setWarning. The smoothing group runs a flash timer and
 * a cooldown timer side by side, and whichever ends last restores the button. State that changes
 * meanwhile is kept in members and applied at that point.
 */
#include "ui/components/SmoothingComponent.h"

#include "scene/Lang.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char* const kTitleStyle = "color:#475569;font-size:12px;font-weight:600;padding:4px 0 0 0;";
const char* const kApplyStyle =
    "QPushButton {    background-color: #3b82f6;    color: white;    border: none;    border-radius: 6px;    "
    "font-weight: 600;    font-size: 12px;    padding: 7px 10px;}QPushButton:hover {    background-color: "
    "#2563eb;}";
// Joined to kApplyStyle for the remesh button alone; setStyleSheet replaces the whole sheet, so
// each restore has to join both again.
const char* const kRemeshDisabledStyle = "QPushButton:disabled {    background-color: #94a3b8;}";
const char* const kSuccessStyle =
    "QPushButton {    background-color: #22c55e;    color: white;    border: 2px solid #15803d;    "
    "border-radius: 6px;    font-weight: 700;    font-size: 12px;    padding: 7px 10px;}QPushButton:hover {    "
    "background-color: #16a34a;}";
const char* const kSliderStyle =
    "QSlider::groove:horizontal {    height: 4px;    background: #e2e8f0;    border-radius: 2px;}"
    "QSlider::sub-page:horizontal {    background: #93c5fd;    border-radius: 2px;}"
    "QSlider::handle:horizontal {    background: #3b82f6;    width: 16px;    margin: -7px 0;    "
    "border-radius: 8px;}QSlider::handle:horizontal:hover {    background: #2563eb;}";
const char* const kLevelOnStyle = "QLabel { color:#2563eb; font-weight:700; font-size:12px; }";
const char* const kLevelOffStyle = "QLabel { color:#94a3b8; font-weight:500; font-size:12px; }";
const char* const kBadgeStyle =
    "background:#f59e0b;color:white;border-radius:11px;font-weight:900;font-size:13px;border:2px solid white;";
constexpr int kApplyFlashMs = 2500;

/// Sets `pending` and clears it on the next pass of the event loop, so that
/// several clicks handled in one pass count once.
void armClickGuard(QObject* context, bool& pending)
{
    pending = true;
    // The lambda keeps a reference to `pending`, so the flag must live as long as `context`. Qt
    // drops the queued call if `context` is destroyed first.
    QMetaObject::invokeMethod(context, [&pending] { pending = false; }, Qt::QueuedConnection);
}

QTimer* singleShotTimer(QObject* owner)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    return timer;
}

/// Puts `button` in the success look with `text` for `ms` milliseconds; the
/// timer is created on first use and runs `onEnd` when the flash is over.
template <typename OnEnd>
void flashButton(QWidget* owner, QPushButton* button, QTimer*& timer, const QString& text, int ms, OnEnd onEnd)
{
    button->setStyleSheet(QLatin1String(kSuccessStyle));
    button->setText(text);
    // `onEnd` is connected once, with the timer; later calls restart the timer but keep the first
    // callback, so a caller must pass an equivalent one each time.
    if (!timer) {
        timer = singleShotTimer(owner);
        QObject::connect(timer, &QTimer::timeout, owner, onEnd);
    }
    // Starting a running timer begins the wait again: a 2500 ms flash repeated after 1000 ms ends
    // 3500 ms after the first call.
    timer->start(ms);
}
} // namespace

// ---- smoothing group -----------------------------------------------------------------------

SmoothingComponent::SmoothingComponent(QWidget* parent, int initialIterations, float initialFactor, bool level)
    : QWidget(parent)
    , iterations(initialIterations)
    , factor(initialFactor)
    , levelMode(level)
{
    auto* layout = new QVBoxLayout(this);
    titleLabel = new QLabel(Lang::tr("smoothing"), this);
    titleLabel->setStyleSheet(QLatin1String(kTitleStyle));

    iterationsSpin = new QSpinBox(this);
    // The range has to come before the value: a QSpinBox starts with 0..99, so an initial 150 set
    // first would be cut to 99.
    iterationsSpin->setRange(1, 200);
    iterationsSpin->setValue(iterations);
    iterationsSpin->setPrefix(Lang::tr("iterations_prefix"));
    iterationsSpin->hide();

    factorSpin = new QDoubleSpinBox(this);
    // The box keeps its default two decimals, so the float 0.1f, slightly above 0.1 as a double,
    // is held as 0.10 and values outside 0.01..0.5 are clamped.
    factorSpin->setRange(0.01, 0.5);
    factorSpin->setSingleStep(0.01);
    factorSpin->setValue(factor);
    factorSpin->setPrefix(Lang::tr("factor_prefix"));
    factorSpin->hide();

    applyText = Lang::tr("apply_smoothing");
    applyButton = new QPushButton(applyText, this);
    applyButton->setStyleSheet(QLatin1String(kApplyStyle));

    // As a child of the button the badge is placed in the button's coordinates and moves along
    // with it.
    warningBadge = new QLabel(QStringLiteral("!"), applyButton);
    warningBadge->setAlignment(Qt::AlignCenter);
    warningBadge->setFixedSize(22, 22);
    warningBadge->setStyleSheet(QLatin1String(kBadgeStyle));
    // applyToolPanelTheme skips labels with this property; without it the theme would replace the
    // badge's sheet.
    warningBadge->setProperty("themeKeepsLook", true);
    warningBadge->hide();
    warningBadge->raise();

    layout->addWidget(titleLabel);
    // Outside level mode the slider and its labels stay null, which the later null checks rely on.
    // The hidden spin boxes exist in both modes.
    if (levelMode) {
        levelSlider = new QSlider(Qt::Horizontal, this);
        levelSlider->setRange(0, 3);
        levelSlider->setValue(1);
        levelSlider->setSingleStep(1);
        levelSlider->setPageStep(1);
        levelSlider->setTickPosition(QSlider::TicksBelow);
        levelSlider->setTickInterval(1);
        levelSlider->setStyleSheet(QLatin1String(kSliderStyle));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(2, 0, 2, 0);
        const char* keys[4] = {"smoothing_level_low", "smoothing_level_medium", "smoothing_level_high",
                               "smoothing_level_max"};
        const Qt::Alignment aligns[4] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter,
                                         Qt::AlignRight | Qt::AlignVCenter};
        for (int i = 0; i < 4; ++i) {
            levelLabels[i] = new QLabel(Lang::tr(keys[i]), this);
            levelLabels[i]->setAlignment(aligns[i]);
            row->addWidget(levelLabels[i], 1);
        }
        layout->addWidget(levelSlider);
        layout->addLayout(row);
    }
    layout->addWidget(iterationsSpin);
    layout->addWidget(factorSpin);
    layout->addWidget(applyButton);
    if (levelSlider) {
        // The slider got its value before the signal was connected, so the first highlight has to
        // be set by hand.
        styleLevelLabels(levelSlider->value());
        connect(levelSlider, &QSlider::valueChanged, this, &SmoothingComponent::styleLevelLabels);
    }
    connect(applyButton, &QPushButton::clicked, this, &SmoothingComponent::onApplyClicked);
}

void SmoothingComponent::styleLevelLabels(int level)
{
    for (int i = 0; i < 4; ++i) {
        if (levelLabels[i])
            levelLabels[i]->setStyleSheet(QLatin1String(i == level ? kLevelOnStyle : kLevelOffStyle));
    }
}

void SmoothingComponent::onApplyClicked()
{
    if (applyPending || busy)
        return;
    // Armed before the emit, because a directly connected slot runs inside it.
    armClickGuard(this, applyPending);
    if (levelMode)
        Q_EMIT applySmoothing(0, 0.0f, levelSlider ? levelSlider->value() : 1);
    else
        Q_EMIT applySmoothing(iterationsSpin->value(), static_cast<float>(factorSpin->value()), -1);
    // Applying counts as the answer to a warning, so badge and tool tip are withdrawn without the
    // host asking.
    if (warningShown)
        setWarning(false, QString());
}

// The host calls this with true when work starts and with false when it ends; `applied` matters in
// the second case only.
void SmoothingComponent::setBusy(bool b, bool applied)
{
    busy = b;
    if (!applyButton)
        return;
    applyButton->setEnabled(!busy);
    if (busy) {
        applyButton->setText(Lang::tr("smoothing_busy"));
        return;
    }
    if (applied) {
        flashSuccess(Lang::tr("smoothing_applied"), kApplyFlashMs);
        // Flash and cooldown run equally long and may end in either order. The first callback
        // finds the other flag still set and leaves the button alone; the second restores it.
        startCooldown(kApplyFlashMs);
    } else if (!flashing) {
        restoreNormalLook();
    }
}

void SmoothingComponent::setWarning(bool show, const QString& text)
{
    // Stored even when the badge may not change now, since restoreNormalLook reads it once flash
    // and cooldown are over.
    warningShown = show;
    warningText = text;
    if (!applyButton)
        return;
    if (!flashing && !coolingDown) {
        warningBadge->setVisible(show);
        postBadgePlacement();
    }
    applyButton->setToolTip(show ? text : QString());
}

void SmoothingComponent::flashSuccess(const QString& text, int ms)
{
    if (!applyButton)
        return;
    flashing = true;
    flashButton(this, applyButton, flashTimer, text, ms, [this] {
        flashing = false;
        // With a cooldown still running the success look stays, and the cooldown's own callback
        // restores the button.
        if (!coolingDown)
            restoreNormalLook();
    });
}

void SmoothingComponent::startCooldown(int ms)
{
    if (ms <= 0)
        return;
    // Set on each call, while the timer below is created once; a further call restarts the wait
    // from `ms`.
    coolingDown = true;
    if (!cooldownTimer) {
        cooldownTimer = singleShotTimer(this);
        connect(cooldownTimer, &QTimer::timeout, this, [this] {
            coolingDown = false;
            if (!flashing)
                restoreNormalLook();
        });
    }
    cooldownTimer->start(ms);
}

// Brings back sheet and text together and shows or hides the badge by the last stored warning, so
// one held back during a flash appears here.
void SmoothingComponent::restoreNormalLook()
{
    applyButton->setStyleSheet(QLatin1String(kApplyStyle));
    applyButton->setText(applyText);
    warningBadge->setVisible(warningShown);
    postBadgePlacement();
}

void SmoothingComponent::postBadgePlacement()
{
    // Queued so that the badge is placed after the current call has finished and layout requests
    // posted before it have been handled; the button's width may change with its text.
    QMetaObject::invokeMethod(this, [this] { placeBadge(); }, Qt::QueuedConnection);
}

void SmoothingComponent::placeBadge()
{
    if (!warningBadge || !applyButton)
        return;
    // The badge sticks out 6 pixels to the right: a 200 pixel button and the 22 pixel badge give x
    // = 184 and a right edge at 206. On a very narrow button x is held at 0.
    const int x = applyButton->width() - warningBadge->width() + 6;
    warningBadge->move(x < 1 ? 0 : x, -6);
    warningBadge->raise();
}

// isHidden reports the badge's own state, so the answer holds even while the panel around it is
// not on screen; isVisible would then be false.
bool SmoothingComponent::isWarningBadgeVisible() const { return warningBadge && !warningBadge->isHidden(); }

// ---- uniform remesh group ------------------------------------------------------------------

UniformRemeshComponent::UniformRemeshComponent(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    titleLabel = new QLabel(Lang::tr("uniform_remesh"), this);
    titleLabel->setStyleSheet(QLatin1String(kTitleStyle));
    descriptionLabel = new QLabel(Lang::tr("uniform_remesh_desc"), this);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    applyText = Lang::tr("apply_uniform_remesh");
    applyButton = new QPushButton(applyText, this);
    applyButton->setStyleSheet(QLatin1String(kApplyStyle) + QLatin1String(kRemeshDisabledStyle));
    applyButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(titleLabel);
    layout->addWidget(descriptionLabel);
    layout->addWidget(applyButton);
    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (applyPending || busy)
            return;
        armClickGuard(this, applyPending);
        Q_EMIT applyUniformRemesh();
    });
}

// Takes no success flag: the host calls flashSuccess separately once the remesh is done.
void UniformRemeshComponent::setBusy(bool b)
{
    busy = b;
    if (!applyButton)
        return;
    applyButton->setEnabled(!busy);
    if (busy)
        applyButton->setText(Lang::tr("uniform_remesh_busy"));
    else if (!flashing)
        applyButton->setText(applyText);
}

void UniformRemeshComponent::flashSuccess(const QString& text, int ms)
{
    if (!applyButton)
        return;
    flashing = true;
    // No cooldown exists here, so the end of the flash restores sheet and text at once.
    flashButton(this, applyButton, flashTimer, text, ms, [this] {
        flashing = false;
        applyButton->setStyleSheet(QLatin1String(kApplyStyle) + QLatin1String(kRemeshDisabledStyle));
        applyButton->setText(applyText);
    });
}

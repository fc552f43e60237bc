/*
 * Covers the parent widget while background tasks run and swallows mouse and keyboard input. Task
 * events from the bus raise and lower a counter: the first start shows the overlay, still
 * transparent, and the last finish hides it. The card with spinner, message and progress bar
 * follows after a short delay, or at once when the work holds the main thread or a refused history
 * change has to be explained. The timers and cardShown together decide what is visible, so they
 * are reset together when the last task ends.
 */
#include "viewport/BusyOverlay.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "core/OverlayHintRequestedEvent.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int kShowDelayMs = 150;
constexpr int kHintMs = 3000;
constexpr int kSpinIntervalMs = 30;
// 9 degrees every 30 ms is 40 steps, or 1.2 s, for a full turn.
constexpr int kSpinStepDegrees = 9;
} // namespace

BusyOverlay::SpinnerWidget::SpinnerWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 44);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BusyOverlay::SpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect r(4, 4, width() - 8, height() - 8);
    QPen pen(QColor(255, 255, 255, 46), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawEllipse(r);
    pen.setColor(QColor(64, 156, 255));
    painter.setPen(pen);
    // drawArc counts in sixteenths of a degree, anticlockwise: 1600 is a 100 degree arc, and the
    // minus sign makes a growing angle turn clockwise.
    painter.drawArc(r, -angle * 16, 1600);
}

BusyOverlay::BusyOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busyOverlay"));

    card = new QWidget(this);
    card->setObjectName(QStringLiteral("busyOverlayCard"));
    card->setStyleSheet(QStringLiteral("#busyOverlayCard {  background-color: rgba(28, 32, 38, 235);  border: 1px "
                                       "solid rgba(255, 255, 255, 32);  border-radius: 14px;}"));
    card->setMinimumWidth(240);

    spinner = new SpinnerWidget(card);

    messageLabel = new QLabel(Lang::tr("dlg_busy_processing"), card);
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    messageLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 235); font-size: 14px; font-weight: "
                                               "600;background: transparent; border: none;"));

    progressBar = new QProgressBar(card);
    // A range of 0 to 0 is Qt's busy indicator, used until a task reports a percentage.
    progressBar->setRange(0, 0);
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(6);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar {  background-color: rgba(255, 255, 255, 30);  border: none; border-radius: 3px;}"
        "QProgressBar::chunk {  background-color: rgb(64, 156, 255);  border-radius: 3px;}"));

    hintLabel = new QLabel(card);
    hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hintLabel->setWordWrap(true);
    hintLabel->setStyleSheet(QStringLiteral(
        "color: rgba(255, 214, 102, 235); font-size: 12px;background: transparent; border: none;"));
    hintLabel->hide();

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(messageLabel, 0, Qt::AlignHCenter);
    layout->addWidget(progressBar);
    layout->addWidget(hintLabel);

    spinTimer = new QTimer(this);
    spinTimer->setInterval(kSpinIntervalMs);
    hintTimer = new QTimer(this);
    hintTimer->setSingleShot(true);
    hintTimer->setInterval(kHintMs);
    showDelayTimer = new QTimer(this);
    showDelayTimer->setSingleShot(true);
    showDelayTimer->setInterval(kShowDelayMs);
    connect(spinTimer, &QTimer::timeout, this, &BusyOverlay::onSpinTick);
    connect(hintTimer, &QTimer::timeout, this, &BusyOverlay::onHintElapsed);
    connect(showDelayTimer, &QTimer::timeout, this, &BusyOverlay::onShowDelayElapsed);

    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::BusyCursor);
    // Lets the overlay take the focus in onTaskStarted, so that key presses arrive here and not at
    // the widget used before.
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

// The handlers capture `this`, so they must leave the bus before the overlay is gone; the bus
// itself has to outlive the overlay.
BusyOverlay::~BusyOverlay()
{
    if (!bus)
        return;
    for (std::uint64_t id : subscriptions)
        bus->unsubscribe(id);
    bus = nullptr;
}

void BusyOverlay::registerEvents(EventBus& eventBus)
{
    bus = &eventBus;
    // A task that holds the main thread keeps the delay timer from firing, so it takes the path
    // that paints at once.
    subscriptions.push_back(bus->subscribe<BackgroundTaskStartedEvent>([this](BackgroundTaskStartedEvent& e) {
        if (e.holdsMainThread)
            beginBlockingTask(QString::fromStdString(e.label));
        else
            onTaskStarted(e.label);
    }));
    subscriptions.push_back(bus->subscribe<BackgroundTaskProgressEvent>(
        [this](BackgroundTaskProgressEvent& e) { onTaskProgress(e.value); }));
    subscriptions.push_back(
        bus->subscribe<BackgroundTaskFinishedEvent>([this](BackgroundTaskFinishedEvent&) { onTaskFinished(); }));
    subscriptions.push_back(
        bus->subscribe<HistoryMutationRejectedEvent>([this](HistoryMutationRejectedEvent&) { onHistoryRejected(); }));
}

// Tasks may overlap. A further start while the overlay is visible only raises the count, replaces
// the message and sets the bar back to busy; it does not restart the delay.
void BusyOverlay::onTaskStarted(const std::string& label)
{
    ++activeTasks;
    messageLabel->setText(label.empty() ? Lang::tr("dlg_busy_processing") : QString::fromStdString(label));
    progressBar->setRange(0, 0);
    if (isVisible())
        return;
    if (QWidget* owner = parentWidget())
        setGeometry(0, 0, owner->width(), owner->height());
    // The overlay is shown without its card: input is blocked from the first moment, but a task
    // shorter than the delay causes no flicker.
    card->hide();
    cardShown = false;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    showDelayTimer->start();
}

// Stops the pending delay and brings the card up itself, since no timer can fire during the work.
void BusyOverlay::beginBlockingTask(const QString& label)
{
    onTaskStarted(label.toStdString());
    if (!cardShown) {
        showDelayTimer->stop();
        showCardNow();
    }
    // A synchronous paint: the event loop does not turn again before the work ends.
    repaint();
}

void BusyOverlay::endBlockingTask()
{
    onTaskFinished();
}

void BusyOverlay::onTaskProgress(int percent)
{
    if (percent < 0) {
        progressBar->setRange(0, 0);
        return;
    }
    // A maximum of 0 means the bar is still in busy mode, where a value would not show. The first
    // percentage switches it to 0 to 100; later ones skip this, and 130 is drawn as 100.
    if (progressBar->maximum() == 0)
        progressBar->setRange(0, 100);
    progressBar->setValue(std::min(percent, 100));
}

void BusyOverlay::onTaskFinished()
{
    // With two tasks running, the first finish lowers the count to 1 and leaves the overlay up;
    // the second goes on to the full reset. A surplus finish also lands there, so the count cannot
    // become negative.
    if (activeTasks >= 2) {
        --activeTasks;
        return;
    }
    activeTasks = 0;
    showDelayTimer->stop();
    // A refusal explained on the card stays readable once the card goes: the
    // viewport shows it for the rest of its time.
    if (hintTimer->isActive() && bus) {
        const int remainingMs = std::clamp(hintTimer->remainingTime(), 1, kHintMs); // a coarse timer may read a little over
        // Has to come before the timer is stopped, because remainingTime gives -1 for an inactive
        // timer.
        bus->publish(OverlayHintRequestedEvent {hintLabel->text().toStdString(), remainingMs});
    }
    hintTimer->stop();
    hintLabel->hide();
    spinTimer->stop();
    angle = 0;
    spinner->setAngle(0);
    cardShown = false;
    progressBar->setRange(0, 0);
    hide();
}

// Explains a refused history change where the user can see it: through the viewport's hint when no
// task runs, otherwise on the card, which is brought up early if the delay is still running.
// Another refusal restarts the hint's time.
void BusyOverlay::onHistoryRejected()
{
    const QString text = Lang::tr("history_locked_hint");
    if (activeTasks <= 0) {
        if (bus)
            bus->publish(OverlayHintRequestedEvent {text.toStdString(), kHintMs});
        return;
    }
    hintLabel->setText(text);
    hintLabel->show();
    if (cardShown) {
        centreCard();
    } else {
        showDelayTimer->stop();
        showCardNow();
    }
    hintTimer->start();
}

void BusyOverlay::onShowDelayElapsed()
{
    if (activeTasks <= 0)
        return;
    showCardNow();
}

void BusyOverlay::showCardNow()
{
    // Also switches on the dimmed background, which paintEvent leaves out until then.
    cardShown = true;
    centreCard();
    card->show();
    raise();
    spinTimer->start();
    update();
}

void BusyOverlay::onHintElapsed()
{
    hintLabel->hide();
    // Without the hint line the card is smaller, so it is sized and placed again.
    if (card->isVisible())
        centreCard();
}

void BusyOverlay::onSpinTick()
{
    angle = (angle + kSpinStepDegrees) % 360;
    spinner->setAngle(angle);
    spinner->update();
}

void BusyOverlay::centreCard()
{
    card->adjustSize();
    // Keeps the 240 px minimum when the content needs less: a hint of 180 px gives a card 240
    // wide, placed at x 380 in an overlay 1000 wide.
    card->resize(card->sizeHint().expandedTo(card->minimumSize()));
    card->move((width() - card->width()) / 2, (height() - card->height()) / 2);
}

// Accepting these events, here and in the handlers below, stops Qt from passing them on to the
// parent widget, which would otherwise react during the task.
void BusyOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BusyOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void BusyOverlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void BusyOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }
void BusyOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }
void BusyOverlay::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void BusyOverlay::paintEvent(QPaintEvent*)
{
    if (!cardShown)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void BusyOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centreCard();
}

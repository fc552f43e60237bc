/*
 * Moves a cursor through a flow's chapters and steps and keeps the result in QSettings. The moves
 * change only the object in memory; saveProgress copies it into a single pending slot, and
 * flushPending writes that slot when the timer fires or another operation needs it settled.
 * Loading and resetting both deal with the slot before they open the settings. A loaded cursor is
 * not checked against the flow, so cursorValid has to be asked before it is used to find a step.
 */
#include "tutorial/TutorialProgress.h"

#include "tutorial/TutorialFlowLoader.h"

#include <QDateTime>
#include <QSettings>

#include <chrono>
#include <string_view>

namespace ortivex::tutorial {

namespace {

// These names are the stored format: after renaming one, values saved under the old name would
// load as NotStarted.
const char* statusName(TutorialStatus status)
{
    switch (status) {
    case TutorialStatus::Active:
        return "Active";
    case TutorialStatus::Paused:
        return "Paused";
    case TutorialStatus::Skipped:
        return "Skipped";
    case TutorialStatus::Completed:
        return "Completed";
    default:
        return "NotStarted";
    }
}

// Compares against statusName, so reading and writing share one spelling. A new status has to be
// added to this list as well as to that switch; a name not matched here loads as NotStarted.
TutorialStatus statusOf(const QString& name)
{
    for (TutorialStatus s : {TutorialStatus::Active, TutorialStatus::Paused, TutorialStatus::Skipped,
             TutorialStatus::Completed}) {
        if (name == QLatin1String(statusName(s)))
            return s;
    }
    return TutorialStatus::NotStarted;
}

// Does not check the chapter index; callers must have established that it is in range.
int stepCount(const TutorialFlow& flow, int chapter)
{
    return static_cast<int>(flow.chapters[static_cast<std::size_t>(chapter)].steps.size());
}

} // namespace

bool TutorialProgress::cursorValid(const TutorialFlow& flow) const
{
    // The order matters: the chapter range is tested before stepCount uses it as an index.
    return currentChapterIndex >= 0 && currentChapterIndex < static_cast<int>(flow.chapters.size())
        && currentStepIndex >= 0 && currentStepIndex < stepCount(flow, currentChapterIndex);
}

void TutorialProgress::touch()
{
    lastUpdatedAt = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                        .count();
}

void TutorialProgress::begin()
{
    // Other states keep their cursor, so a paused or skipped tour resumes where it was left, and a
    // completed one becomes Active on its last step.
    if (status == TutorialStatus::NotStarted) {
        currentChapterIndex = 0;
        currentStepIndex = 0;
    }
    status = TutorialStatus::Active;
    touch();
}

bool TutorialProgress::advance(const TutorialFlow& flow)
{
    if (!cursorValid(flow))
        return false;
    // Must come before the cursor moves, since the id is looked up through it.
    completed[currentStepId(flow)] = true;
    const auto& chapters = flow.chapters;
    const int next = currentChapterIndex + 1;
    // Take required chapters A (two steps) and B (one step), then optional C. The cursor goes (0,
    // 0), (0, 1), (1, 0); the next call finds C optional after a required chapter and completes
    // the flow. From an optional chapter, the move into the next one is always allowed.
    if (currentStepIndex + 1 < stepCount(flow, currentChapterIndex)) {
        ++currentStepIndex;
        status = TutorialStatus::Active;
    } else if (next < static_cast<int>(chapters.size())
        && !(!chapters[static_cast<std::size_t>(currentChapterIndex)].optional
            && chapters[static_cast<std::size_t>(next)].optional)) {
        currentChapterIndex = next;
        currentStepIndex = 0;
        status = TutorialStatus::Active;
    } else {
        // The cursor stays on the last step, so it remains valid after completion.
        status = TutorialStatus::Completed;
    }
    touch();
    return true;
}

bool TutorialProgress::back(const TutorialFlow& flow)
{
    // Going back changes neither the status nor the marks of completed steps.
    if (currentStepIndex > 0) {
        --currentStepIndex;
    } else if (currentChapterIndex >= 1 && currentChapterIndex <= static_cast<int>(flow.chapters.size())) {
        --currentChapterIndex;
        // The maximum keeps the index at 0, not -1, if the previous chapter has no steps.
        currentStepIndex = std::max(0, stepCount(flow, currentChapterIndex) - 1);
    } else {
        return false;
    }
    touch();
    return true;
}

void TutorialProgress::markPaused()
{
    status = TutorialStatus::Paused;
    touch();
}

void TutorialProgress::markSkipped()
{
    status = TutorialStatus::Skipped;
    touch();
}

void TutorialProgress::restart()
{
    // Only the cursor and status start over; steps already marked completed stay marked.
    currentChapterIndex = 0;
    currentStepIndex = 0;
    status = TutorialStatus::Active;
    touch();
}

bool TutorialProgress::jumpTo(const TutorialFlow& flow, int chapter, int step)
{
    // All checks come before the first assignment, so a refused jump leaves cursor, status and
    // time stamp as they were.
    if (chapter < 0 || chapter >= static_cast<int>(flow.chapters.size()) || step < 0
        || step >= stepCount(flow, chapter))
        return false;
    currentChapterIndex = chapter;
    currentStepIndex = step;
    status = TutorialStatus::Active;
    touch();
    return true;
}

std::string TutorialProgress::currentStepId(const TutorialFlow& flow) const
{
    if (!cursorValid(flow))
        return {};
    return flow.chapters[static_cast<std::size_t>(currentChapterIndex)]
        .steps[static_cast<std::size_t>(currentStepIndex)]
        .id;
}

bool waitsForApplicationEvent(const StepCondition& condition)
{
    for (const std::string& key : condition.completionEvents) {
        // Compares the 18 characters of the prefix, so a key with a suffix after
        // "TutorialCtaClicked" is still a call-to-action key. An empty or shorter key counts as an
        // application event, while an empty list makes the function return false.
        if (key.empty() || std::string_view(key).substr(0, 18) != "TutorialCtaClicked")
            return true;
    }
    return false;
}

bool requiresUserAction(const StepCondition& condition)
{
    return !condition.autoAdvanceOnCompletion && waitsForApplicationEvent(condition);
}

QSettingsTutorialRepository::QSettingsTutorialRepository(
    QString organization, QString application, QObject* parent)
    : QObject(parent)
    , organization_(std::move(organization))
    , application_(std::move(application))
{
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(250);
    connect(&writeTimer_, &QTimer::timeout, this, &QSettingsTutorialRepository::flushPending);
}

QSettingsTutorialRepository::~QSettingsTutorialRepository()
{
    writeTimer_.stop();
    flushPending();
}

QString QSettingsTutorialRepository::groupKey(const std::string& flowId) const
{
    const QString flow = QString::fromStdString(flowId);
    // User "ab" and flow "intro" give "users/ab/tutorial/intro". Both strings go into one arg
    // call, so a "%2" inside the user id is not replaced by the flow id.
    if (!userId_.empty())
        return QStringLiteral("users/%1/tutorial/%2").arg(QString::fromStdString(userId_), flow);
    return QStringLiteral("global/tutorial/%1").arg(flow);
}

TutorialFlow QSettingsTutorialRepository::loadFlow(const std::string& name)
{
    // A provider replaces the loader entirely; its result is returned as it is, with no fallback
    // to the resources.
    if (flowProvider_)
        return flowProvider_(name);
    TutorialFlowLoader loader;
    return loader.loadFlow(name);
}

TutorialProgress QSettingsTutorialRepository::loadProgress(const std::string& flowId)
{
    // The settings must hold what was saved last, whichever flow is read.
    flushPending();
    QSettings settings(organization_, application_);
    settings.beginGroup(groupKey(flowId));
    TutorialProgress p;
    // Taken from the argument, because the id is stored only as part of the group name.
    p.flowId = flowId;
    p.status = statusOf(settings.value(QStringLiteral("status"), QStringLiteral("NotStarted")).toString());
    p.currentChapterIndex = settings.value(QStringLiteral("currentChapterIndex"), 0).toInt();
    p.currentStepIndex = settings.value(QStringLiteral("currentStepIndex"), 0).toInt();
    const QString stamp = settings.value(QStringLiteral("lastUpdatedAt")).toString();
    if (!stamp.isEmpty()) {
        const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
        // An invalid stamp leaves the time at 0. The stored text has whole seconds, so 5'250'000
        // microseconds come back as 5'000'000.
        if (at.isValid())
            p.lastUpdatedAt = at.toSecsSinceEpoch() * 1'000'000;
    }
    settings.beginGroup(QStringLiteral("completed"));
    for (const QString& step : settings.childKeys())
        p.completed[step.toStdString()] = settings.value(step).toBool();
    settings.endGroup();
    settings.endGroup();
    return p;
}

void QSettingsTutorialRepository::saveProgress(const TutorialProgress& progress)
{
    // A pending save of another flow is written before it is replaced.
    if (pending_ && pendingProgress_.flowId != progress.flowId)
        flushPending();
    // A whole copy replaces the previous one, so only the latest state of a burst is written.
    pendingProgress_ = progress;
    pending_ = true;
    // Starting a running timer restarts it: saves at 0, 100 and 200 ms lead to one write at about
    // 450 ms.
    writeTimer_.start();
}

void QSettingsTutorialRepository::flushPending()
{
    if (!pending_)
        return;
    // Cleared along with the timer, so an early flush is not followed by a second write of the
    // same save.
    pending_ = false;
    writeTimer_.stop();
    const TutorialProgress& p = pendingProgress_;
    QSettings settings(organization_, application_);
    settings.beginGroup(groupKey(p.flowId));
    settings.setValue(QStringLiteral("status"), QString::fromLatin1(statusName(p.status)));
    settings.setValue(QStringLiteral("currentChapterIndex"), p.currentChapterIndex);
    settings.setValue(QStringLiteral("currentStepIndex"), p.currentStepIndex);
    settings.setValue(QStringLiteral("lastUpdatedAt"),
        QDateTime::fromSecsSinceEpoch(p.lastUpdatedAt / 1'000'000).toString(Qt::ISODate));
    settings.beginGroup(QStringLiteral("completed"));
    // An empty key removes everything in the current group. Without this, steps no longer marked
    // as done would survive from an earlier save.
    settings.remove(QString());
    for (const auto& [step, done] : p.completed) {
        if (done)
            settings.setValue(QString::fromStdString(step), true);
    }
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

void QSettingsTutorialRepository::discardPending()
{
    if (!pending_)
        return;
    writeTimer_.stop();
    pending_ = false;
    pendingProgress_ = TutorialProgress {};
}

// Settling the pending slot first also stops the timer, so no delayed write can bring back the
// progress removed below.
void QSettingsTutorialRepository::resetProgress(const std::string& flowId)
{
    // The flow's own pending save is dropped with it; another flow's is kept.
    if (pending_ && pendingProgress_.flowId == flowId)
        discardPending();
    else
        flushPending();
    QSettings settings(organization_, application_);
    settings.beginGroup(groupKey(flowId));
    // Here the current group is the flow's own, so this removes status, cursor, time stamp and the
    // nested completed steps together.
    settings.remove(QString());
    settings.endGroup();
    settings.sync();
}

} // namespace ortivex::tutorial

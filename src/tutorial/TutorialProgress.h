#pragma once

#include "tutorial/TutorialFlow.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ortivex::tutorial {

/// Stored by name ("NotStarted", "Active", ...).
enum class TutorialStatus : int { NotStarted = 0, Active = 1, Paused = 2, Skipped = 3, Completed = 4 };

/// How far the user got in one flow, with the cursor moves of a tour. Every
/// move that succeeds stamps lastUpdatedAt with the system clock.
struct TutorialProgress {
    std::string flowId;
    int currentChapterIndex = 0;
    int currentStepIndex = 0;
    TutorialStatus status = TutorialStatus::NotStarted;
    std::unordered_map<std::string, bool> completed; ///< step id -> done
    std::int64_t lastUpdatedAt = 0; ///< microseconds since the epoch (UTC); 0 when never set

    /// Whether the cursor names a step of `flow`.
    bool cursorValid(const TutorialFlow& flow) const;
    /// Active; a NotStarted flow starts at (0, 0).
    void begin();
    /// Marks the current step done and moves on: next step, next chapter (a
    /// required chapter never leads into an optional one), else Completed on
    /// the last step. False when the cursor is not valid.
    bool advance(const TutorialFlow& flow);
    /// Previous step, or the previous chapter's last step; false on the first step.
    bool back(const TutorialFlow& flow);
    void markPaused();
    void markSkipped();
    /// Cursor (0, 0), Active.
    void restart();
    /// False unless (chapter, step) names a step of `flow`; else there, Active.
    bool jumpTo(const TutorialFlow& flow, int chapter, int step);
    /// Id of the current step; empty when the cursor is not valid.
    std::string currentStepId(const TutorialFlow& flow) const;

private:
    void touch();
};

/// Whether a step waits for the user's own action before its call-to-action
/// may finish it: it does not advance by itself and at least one of its keys
/// is not a call-to-action key.
bool requiresUserAction(const StepCondition& condition);

/// Whether a step waits for something the user does in the program: at least
/// one of its keys is not a call-to-action key (whether it then moves on by
/// itself or waits for its call-to-action).
bool waitsForApplicationEvent(const StepCondition& condition);

/// Where flows come from and where progress is kept.
class ITutorialRepository {
public:
    virtual ~ITutorialRepository() = default;
    virtual TutorialFlow loadFlow(const std::string& name) = 0;
    virtual TutorialProgress loadProgress(const std::string& flowId) = 0;
    virtual void saveProgress(const TutorialProgress& progress) = 0;
    virtual void resetProgress(const std::string& flowId) = 0;
};

/// Progress in Qt settings of its own (the bootstrap uses organisation
/// "Ortivex", application "Tutorial"), one group per flow:
/// "global/tutorial/<flowId>" ("users/<userId>/tutorial/<flowId>" with a user
/// id) holding "status", "currentChapterIndex", "currentStepIndex",
/// "lastUpdatedAt" (ISO 8601 local time, whole seconds) and "completed/<stepId>".
///
/// Saves are debounced: a burst is written once, 250 ms after its last save.
/// One save is pending at a time; any load, save or reset of another flow, and
/// any load of the pending flow, writes the pending save first, so no progress
/// is lost and a load never reads older values than were saved. Destruction
/// writes a pending save at once.
///
/// Failure: settings errors are not reported (best effort, then sync);
/// unreadable values load as their defaults. Threading: main thread (the
/// write timer needs its event loop).
class QSettingsTutorialRepository : public QObject, public ITutorialRepository {
    Q_OBJECT
public:
    QSettingsTutorialRepository(QString organization, QString application, QObject* parent = nullptr);
    ~QSettingsTutorialRepository() override;

    /// The flow source; without one, flows load from the tutorial resources.
    void setFlowProvider(std::function<TutorialFlow(const std::string&)> provider)
    {
        flowProvider_ = std::move(provider);
    }
    /// Progress of a non-empty user id lives in per-user groups.
    void setUserId(std::string userId) { userId_ = std::move(userId); }

    TutorialFlow loadFlow(const std::string& name) override;
    TutorialProgress loadProgress(const std::string& flowId) override;
    void saveProgress(const TutorialProgress& progress) override;
    void resetProgress(const std::string& flowId) override;

    /// Writes the pending save now, if any.
    void flushPending();
    /// Drops the pending save unwritten, if any.
    void discardPending();

    /// Settings group of a flow.
    QString groupKey(const std::string& flowId) const;

private:
    QString organization_;
    QString application_;
    std::string userId_;
    std::function<TutorialFlow(const std::string&)> flowProvider_;
    QTimer writeTimer_;
    bool pending_ = false;
    TutorialProgress pendingProgress_;
};

/// The tutorial's preferences store; carries no preferences yet.
class ITutorialPreferences {
public:
    virtual ~ITutorialPreferences() = default;
};

class QSettingsTutorialPreferences : public ITutorialPreferences {
public:
    QSettingsTutorialPreferences(QString organization, QString application)
        : organization_(std::move(organization))
        , application_(std::move(application))
    {
    }

private:
    QString organization_;
    QString application_;
};

} // namespace ortivex::tutorial

#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace ortivex::tutorial {

class ITutorialPreferences;
class ITutorialRepository;
class TutorialBridge;
class TutorialFaqController;
class TutorialOrchestrator;

/// The pop-up menu of a workspace window's help button: restart the tour,
/// jump to a chapter (finished chapters ticked, the current one bold), open
/// the questions about the current step or all questions (only with a FAQ
/// that has entries) or close the tour. Every popup builds a fresh menu, so it always shows the
/// moment of opening; actions use the collaborators as they are when chosen
/// and skip the part of a missing one.
///
/// The collaborators are not owned and may be null; they outlive the menu
/// object. Main thread only.
class TutorialHelpMenu : public QObject {
    Q_OBJECT
public:
    TutorialHelpMenu(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
        ITutorialPreferences* preferences, ITutorialRepository* repository, QString flowId,
        QObject* parent = nullptr);

    /// Not owned; null (the default) offers no questions.
    void setFaqController(TutorialFaqController* faq) { faq_ = faq; }
    /// Gives the workflow step the user is on (for the step's questions).
    void setCurrentTagProvider(std::function<QString()> provider) { currentTag_ = std::move(provider); }

    /// The menu with its items and style, a child of `anchor` that deletes
    /// itself once closed; null without orchestrator or anchor, or when the
    /// loaded flow has no chapters.
    QMenu* buildMenu(QWidget* anchor);
    /// Builds the menu and shows it at `globalPosition` without blocking.
    void popup(QWidget* anchor, const QPoint& globalPosition);

    static const char* lightStyleSheet();
    static const char* darkStyleSheet();

private:
    void restart();
    void jumpToChapter(int index);
    void closeTour();

    TutorialOrchestrator* orchestrator_;
    TutorialBridge* bridge_;
    ITutorialPreferences* preferences_;
    ITutorialRepository* repository_;
    QString flowId_;
    std::function<QString()> currentTag_;
    TutorialFaqController* faq_ = nullptr;
};

} // namespace ortivex::tutorial

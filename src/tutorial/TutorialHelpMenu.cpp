#include "tutorial/TutorialHelpMenu.h"

#include "scene/Lang.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialFaqController.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialProgress.h"

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace ortivex::tutorial {

namespace {

/// A menu text shows "&" itself instead of taking it as a shortcut marker.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool chapterDone(const TutorialChapter& chapter, const TutorialProgress& progress)
{
    if (chapter.steps.empty())
        return false;
    return std::all_of(chapter.steps.begin(), chapter.steps.end(), [&](const TutorialStep& step) {
        const auto it = progress.completed.find(step.id);
        return it != progress.completed.end() && it->second;
    });
}

} // namespace

TutorialHelpMenu::TutorialHelpMenu(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
    ITutorialPreferences* preferences, ITutorialRepository* repository, QString flowId, QObject* parent)
    : QObject(parent)
    , orchestrator_(orchestrator)
    , bridge_(bridge)
    , preferences_(preferences)
    , repository_(repository)
    , flowId_(std::move(flowId))
{
}

const char* TutorialHelpMenu::lightStyleSheet()
{
    return "QMenu{background:#ffffff;color:#1e293b;border:1px solid #d7dee8;padding:4px;}"
           "QMenu::item{background:transparent;color:#1e293b;padding:7px 22px 7px 14px;border-radius:4px;"
           "font-size:13px;}"
           "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
           "QMenu::item:disabled{color:#94a3b8;}"
           "QMenu::separator{height:1px;background:#e2e8f0;margin:4px 8px;}";
}

const char* TutorialHelpMenu::darkStyleSheet()
{
    return "QMenu{background:#1e293b;color:#f1f5f9;border:1px solid #334155;padding:4px;}"
           "QMenu::item{background:transparent;color:#f1f5f9;padding:7px 22px 7px 14px;border-radius:4px;"
           "font-size:13px;}"
           "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
           "QMenu::item:disabled{color:#64748b;}"
           "QMenu::separator{height:1px;background:#334155;margin:4px 8px;}";
}

QMenu* TutorialHelpMenu::buildMenu(QWidget* anchor)
{
    if (!orchestrator_ || !anchor || orchestrator_->flow().chapters.empty())
        return nullptr;
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("tutorialHelpMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Read at every opening: the window may have been opened in the other theme.
    const bool dark = QSettings().value(QStringLiteral("ui/darkMode"), false).toBool();
    menu->setStyleSheet(QString::fromLatin1(dark ? darkStyleSheet() : lightStyleSheet()));

    QAction* restart = menu->addAction(menuText(Lang::tr("tut_menu_restart")));
    restart->setObjectName(QStringLiteral("tutorialMenuRestart"));
    connect(restart, &QAction::triggered, this, [this] { this->restart(); });
    menu->addSeparator();
    QAction* heading = menu->addAction(menuText(Lang::tr("tut_menu_jump_chapter")));
    heading->setObjectName(QStringLiteral("tutorialMenuChapterHeading"));
    heading->setEnabled(false);

    const TutorialFlow& flow = orchestrator_->flow();
    const TutorialProgress& progress = orchestrator_->progress();
    for (int i = 0; i < static_cast<int>(flow.chapters.size()); ++i) {
        const TutorialChapter& chapter = flow.chapters[static_cast<std::size_t>(i)];
        const QString title = chapter.titleKey.empty() ? QString::fromStdString(chapter.id)
                                                       : Lang::tr(chapter.titleKey.c_str());
        QAction* item = menu->addAction(menuText(title));
        item->setObjectName(QStringLiteral("tutorialMenuChapter_%1").arg(QString::fromStdString(chapter.id)));
        item->setCheckable(true);
        item->setChecked(chapterDone(chapter, progress));
        if (i == progress.currentChapterIndex) {
            QFont font = item->font();
            font.setWeight(QFont::Bold);
            item->setFont(font);
        }
        connect(item, &QAction::triggered, this, [this, i] { jumpToChapter(i); });
    }

    if (faq_ && faq_->hasEntries()) {
        menu->addSeparator();
        const QString tag = currentTag_ ? currentTag_() : QString();
        QPointer<QWidget> guardedAnchor(anchor);
        if (faq_->hasEntriesForTag(tag)) {
            QAction* step = menu->addAction(menuText(Lang::tr("tut_faq_ui_menu_step")));
            step->setObjectName(QStringLiteral("tutorialMenuFaqStep"));
            connect(step, &QAction::triggered, this, [this, guardedAnchor, tag] {
                if (faq_)
                    faq_->openPanel(guardedAnchor.data(), tag);
            });
        }
        QAction* all = menu->addAction(menuText(Lang::tr("tut_faq_ui_menu_all")));
        all->setObjectName(QStringLiteral("tutorialMenuFaqAll"));
        connect(all, &QAction::triggered, this, [this, guardedAnchor] {
            if (faq_)
                faq_->openPanel(guardedAnchor.data(), QString());
        });
    }

    menu->addSeparator();
    QAction* close = menu->addAction(menuText(Lang::tr("tut_menu_close")));
    close->setObjectName(QStringLiteral("tutorialMenuClose"));
    connect(close, &QAction::triggered, this, [this] { closeTour(); });
    return menu;
}

void TutorialHelpMenu::popup(QWidget* anchor, const QPoint& globalPosition)
{
    if (QMenu* menu = buildMenu(anchor))
        menu->popup(globalPosition);
}

void TutorialHelpMenu::restart()
{
    const std::string flowId = flowId_.toStdString();
    if (repository_)
        repository_->resetProgress(flowId);
    if (bridge_)
        bridge_->setActive(true);
    if (orchestrator_)
        orchestrator_->start(flowId);
}

void TutorialHelpMenu::jumpToChapter(int index)
{
    if (bridge_)
        bridge_->setActive(true);
    if (orchestrator_)
        orchestrator_->jumpToChapter(index);
}

void TutorialHelpMenu::closeTour()
{
    if (bridge_)
        bridge_->setActive(false);
    if (orchestrator_)
        orchestrator_->pause();
}

} // namespace ortivex::tutorial

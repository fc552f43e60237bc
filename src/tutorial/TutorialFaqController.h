#pragma once

#include "tutorial/FaqSearchIndex.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialFlowLoader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QDialog;
class QQuickWidget;
class QTimer;
class QWidget;

namespace ortivex::tutorial {

class ITutorialMediaStore;

/// The FAQ document of a workspace's tour: flowId without a trailing
/// "-first-case-flow" (else "-flow"), shortened before its last "-" until
/// `exists` knows ":/src/resources/tutorial/<base>-faq.json"; gives
/// "<base>-faq", or an empty text when no base has one ("afo-cnc-flow" asks
/// for afo-cnc, then afo).
QString tutorialFaqNameForFlow(const QString& flowId, const std::function<bool(const QString& path)>& exists);

/// The state behind a workspace's "Questions & Answers" panel
/// (qrc:/qml_ui/OrtivexTutorial/TutorialFaqPanel.qml): the FAQ entries found
/// by the words of `query` and narrowed by `activeTag`, one entry expanded
/// with its answer (rich text) and picture or clip, chips for the tags that
/// name a tool ("tool_" + tag has a translation) and a "Show me" for entries
/// that link a tour chapter or a target.
///
/// The FAQ is read once, on first need; a missing or broken document leaves
/// it empty. Lists are rebuilt on query, tag, expansion, open and when the
/// media store delivers an item while an entry is open.
///
/// Telemetry (with "faq" = the FAQ key on every event): "tutorial_faq_opened"
/// (entries, tag), "tutorial_faq_entry_expanded" (entry),
/// "tutorial_faq_show_me" (entry) and "tutorial_faq_search" (results) once per
/// pause in typing, 800 ms after the last change; the query text itself is
/// never sent.
///
/// The media store is not owned and may be null (no media then); it must
/// outlive the controller. The panel dialog is made on the first open and
/// only hidden afterwards. Main thread only.
class TutorialFaqController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString activeTag READ activeTag WRITE setActiveTag NOTIFY activeTagChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY resultsChanged)
    Q_PROPERTY(QString expandedId READ expandedId NOTIFY resultsChanged)
public:
    using Telemetry
        = std::function<void(const std::string& event, const std::map<std::string, std::string>& fields)>;

    /// `faqKey`: the document's name, such as "rur-faq". `translate` is
    /// required (the program passes Lang::tr, which gives unknown keys back);
    /// `telemetry` may be empty.
    TutorialFaqController(std::string faqKey, ITutorialMediaStore* mediaStore, TutorialTextResolver translate,
        Telemetry telemetry, QObject* parent = nullptr);
    ~TutorialFaqController() override;

    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString activeTag() const { return activeTag_; }
    void setActiveTag(const QString& tag);
    QStringList tags() const { return tags_; }
    /// {"tag": case-folded tag, "label": translated tool name} per chip.
    QVariantList chips() const { return chips_; }
    /// {"id", "question", "expanded", "canShowMe"} per listed entry; the
    /// expanded one also has "answer" and "media".
    QVariantList results() const { return results_; }
    /// "title", "search", "empty", "showMe", "back", "allTags".
    QVariantMap labels() const { return labels_; }
    QString expandedId() const { return expandedId_; }

    /// Opens (or raises) the panel filtered by `tag`, with an empty query and
    /// nothing expanded: a tool dialog of 520 x 680 over the anchor's window.
    void openPanel(QWidget* anchor, const QString& tag);
    bool hasEntries();
    /// False for an empty tag; else whether any entry carries it (any case).
    bool hasEntriesForTag(const QString& tag);
    /// The first entry of that id (exact); null when none has it.
    const TutorialFaqEntry* entryById(const QString& id);
    /// The entry's question as plain text, as the panel shows it.
    QString questionText(const TutorialFaqEntry& entry) const;
    /// The chips' order: the workspace's step keys (an empty list keeps the tags' order).
    void setTagOrderProvider(std::function<QStringList()> provider) { tagOrder_ = std::move(provider); }
    /// Recomputes tags, chips, results and labels; emits resultsChanged once.
    void rebuild();

    Q_INVOKABLE void close();
    /// Opens the entry (one at a time), or closes it when it is the open one.
    Q_INVOKABLE void toggleExpanded(const QString& id);
    /// Hides the panel and hands the entry to the tour (showMeRequested).
    Q_INVOKABLE void showMe(const QString& id);

    /// For tests: where the FAQ document is read from, before its first load.
    void setDocumentPathResolver(TutorialFlowLoader::PathResolver resolver)
    {
        pathResolver_ = std::move(resolver);
    }
    /// For tests: the single-shot timer of the search event.
    QTimer* searchTelemetryTimer() const { return searchTimer_; }
    QDialog* panelDialog() const;
    QQuickWidget* panelWidget() const;

Q_SIGNALS:
    void queryChanged();
    void activeTagChanged();
    void resultsChanged();
    void showMeRequested(const QString& entryId);

private:
    void ensureLoaded();
    QVariantMap rowOf(const TutorialFaqEntry& entry) const;
    void rebuildChips();
    void rebuildLabels();
    void createPanel(QWidget* anchor);
    void send(const std::string& event, std::map<std::string, std::string> fields) const;

    std::string faqKey_;
    ITutorialMediaStore* mediaStore_;
    TutorialTextResolver translate_;
    Telemetry telemetry_;
    TutorialFlowLoader::PathResolver pathResolver_;
    int mediaListenerId_ = 0;
    bool loaded_ = false;
    TutorialFaq faq_;
    std::unique_ptr<FaqSearchIndex> index_;
    std::function<QStringList()> tagOrder_;
    QTimer* searchTimer_ = nullptr;
    QPointer<QDialog> dialog_;
    QPointer<QQuickWidget> panelWidget_;

    QString query_;
    QString activeTag_;
    QStringList tags_;
    QVariantList chips_;
    QVariantList results_;
    QVariantMap labels_;
    QString expandedId_;
};

} // namespace ortivex::tutorial

#include "tutorial/TutorialFaqController.h"

#include "scene/QmlModules.h"
#include "tutorial/TutorialBridgeAdapter.h"
#include "tutorial/TutorialClipImageProvider.h"
#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialTextFormat.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QDialog>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace ortivex::tutorial {

namespace {

constexpr int kSearchTelemetryDelayMs = 800;
constexpr int kPanelWidth = 520;
constexpr int kPanelHeight = 680;

const char* const kPanelSource = "qrc:/qml_ui/OrtivexTutorial/TutorialFaqPanel.qml";

QString stripSuffix(const QString& text, const QString& suffix)
{
    return text.endsWith(suffix) ? text.left(text.size() - suffix.size()) : text;
}

} // namespace

QString tutorialFaqNameForFlow(const QString& flowId, const std::function<bool(const QString& path)>& exists)
{
    QString base = flowId.endsWith(QStringLiteral("-first-case-flow"))
        ? stripSuffix(flowId, QStringLiteral("-first-case-flow"))
        : stripSuffix(flowId, QStringLiteral("-flow"));
    while (!base.isEmpty()) {
        if (exists && exists(QStringLiteral(":/src/resources/tutorial/%1-faq.json").arg(base)))
            return base + QStringLiteral("-faq");
        const qsizetype dash = base.lastIndexOf(QLatin1Char('-'));
        base = dash >= 1 ? base.left(dash) : QString();
    }
    return {};
}

TutorialFaqController::TutorialFaqController(std::string faqKey, ITutorialMediaStore* mediaStore,
    TutorialTextResolver translate, Telemetry telemetry, QObject* parent)
    : QObject(parent)
    , faqKey_(std::move(faqKey))
    , mediaStore_(mediaStore)
    , translate_(std::move(translate))
    , telemetry_(std::move(telemetry))
    , searchTimer_(new QTimer(this))
{
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kSearchTelemetryDelayMs);
    connect(searchTimer_, &QTimer::timeout, this, [this] {
        send("tutorial_faq_search", {{"results", std::to_string(results_.size())}});
    });
    if (mediaStore_) {
        QPointer<TutorialFaqController> self(this);
        mediaListenerId_ = mediaStore_->addReadyListener([self](const std::string&) {
            // A fetched picture shows in the open answer; closed rows carry no media.
            if (self && !self->expandedId_.isEmpty())
                self->rebuild();
        });
    }
}

TutorialFaqController::~TutorialFaqController()
{
    if (mediaStore_ && mediaListenerId_ != 0)
        mediaStore_->removeReadyListener(mediaListenerId_);
    delete dialog_.data();
}

void TutorialFaqController::ensureLoaded()
{
    if (loaded_)
        return;
    // Set first: a missing or broken document is not read again.
    loaded_ = true;
    TutorialFlowLoader loader;
    loader.setPathResolver(pathResolver_);
    faq_ = loader.loadFaq(faqKey_);
}

bool TutorialFaqController::hasEntries()
{
    ensureLoaded();
    return !faq_.entries.empty();
}

bool TutorialFaqController::hasEntriesForTag(const QString& tag)
{
    ensureLoaded();
    if (tag.isEmpty())
        return false;
    if (!index_)
        index_ = std::make_unique<FaqSearchIndex>(faq_.entries, translate_);
    return index_->hasTag(tag);
}

const TutorialFaqEntry* TutorialFaqController::entryById(const QString& id)
{
    ensureLoaded();
    const std::string wanted = id.toStdString();
    const auto it = std::find_if(faq_.entries.begin(), faq_.entries.end(),
        [&](const TutorialFaqEntry& entry) { return entry.id == wanted; });
    return it == faq_.entries.end() ? nullptr : &*it;
}

QString TutorialFaqController::questionText(const TutorialFaqEntry& entry) const
{
    return plainTutorialText(translate_ ? translate_(entry.questionKey) : QString(), translate_);
}

QVariantMap TutorialFaqController::rowOf(const TutorialFaqEntry& entry) const
{
    const QString id = QString::fromStdString(entry.id);
    const bool expanded = id == expandedId_;
    QVariantMap row {
        {QStringLiteral("id"), id},
        {QStringLiteral("question"), questionText(entry)},
        {QStringLiteral("expanded"), expanded},
        {QStringLiteral("canShowMe"), !entry.tutorialFlowId.empty() || !entry.selector.empty()},
    };
    if (expanded) {
        row.insert(QStringLiteral("answer"),
            formatTutorialText(translate_ ? translate_(entry.answerKey) : QString(), translate_));
        row.insert(QStringLiteral("media"), tutorialMediaOrPrioritize(mediaStore_, entry.media));
    }
    return row;
}

void TutorialFaqController::rebuildChips()
{
    chips_.clear();
    QStringList order = tagOrder_ ? tagOrder_() : QStringList();
    if (order.isEmpty())
        order = tags_;
    QStringList labelsTaken;
    for (const QString& tag : order) {
        const QString folded = tag.toCaseFolded();
        if (!tags_.contains(folded))
            continue;
        const std::string key = "tool_" + folded.toStdString();
        const QString label = translate_ ? translate_(key) : QString();
        if (label.isEmpty() || label == QString::fromStdString(key) || labelsTaken.contains(label))
            continue;
        labelsTaken.append(label);
        chips_.append(QVariantMap {{QStringLiteral("tag"), folded}, {QStringLiteral("label"), label}});
    }
}

void TutorialFaqController::rebuildLabels()
{
    const auto text
        = [this](const char* key) { return translate_ ? translate_(key) : QString::fromLatin1(key); };
    labels_ = {
        {QStringLiteral("title"), text("tut_faq_ui_title")},
        {QStringLiteral("search"), text("tut_faq_ui_search_placeholder")},
        {QStringLiteral("empty"), text("tut_faq_ui_no_results")},
        {QStringLiteral("showMe"), text("tut_faq_ui_show_me")},
        {QStringLiteral("back"), text("tut_faq_ui_back")},
        {QStringLiteral("allTags"), text("tut_faq_ui_all")},
    };
}

void TutorialFaqController::rebuild()
{
    ensureLoaded();
    index_ = std::make_unique<FaqSearchIndex>(faq_.entries, translate_);
    tags_ = index_->tags();
    // A stale tag would leave an empty list; resultsChanged below refreshes the chips.
    if (!activeTag_.isEmpty() && !index_->hasTag(activeTag_))
        activeTag_.clear();
    rebuildChips();
    results_.clear();
    for (int i : index_->search(query_, activeTag_))
        results_.append(rowOf(faq_.entries[static_cast<std::size_t>(i)]));
    rebuildLabels();
    Q_EMIT resultsChanged();
}

void TutorialFaqController::setQuery(const QString& query)
{
    if (query == query_)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    rebuild();
    // Restarted by every change, so one event goes out per pause in typing;
    // a cleared field is no search, also when a pause was still pending.
    if (!query_.trimmed().isEmpty())
        searchTimer_->start();
    else
        searchTimer_->stop();
}

void TutorialFaqController::setActiveTag(const QString& tag)
{
    if (tag == activeTag_)
        return;
    activeTag_ = tag;
    Q_EMIT activeTagChanged();
    rebuild();
}

void TutorialFaqController::toggleExpanded(const QString& id)
{
    expandedId_ = expandedId_ == id ? QString() : id;
    if (!expandedId_.isEmpty())
        send("tutorial_faq_entry_expanded", {{"entry", expandedId_.toStdString()}});
    rebuild();
}

void TutorialFaqController::showMe(const QString& id)
{
    send("tutorial_faq_show_me", {{"entry", id.toStdString()}});
    if (dialog_)
        dialog_->hide();
    Q_EMIT showMeRequested(id);
}

void TutorialFaqController::close()
{
    if (dialog_)
        dialog_->hide();
}

void TutorialFaqController::openPanel(QWidget* anchor, const QString& tag)
{
    ensureLoaded();
    query_.clear();
    searchTimer_->stop();
    expandedId_.clear();
    activeTag_ = tag;
    rebuild();
    Q_EMIT queryChanged();
    Q_EMIT activeTagChanged();

    if (!dialog_)
        createPanel(anchor);
    dialog_->setWindowTitle(labels_.value(QStringLiteral("title")).toString());
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    send("tutorial_faq_opened",
        {{"entries", std::to_string(faq_.entries.size())}, {"tag", tag.toStdString()}});
}

void TutorialFaqController::createPanel(QWidget* anchor)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    auto* dialog = new QDialog(window, Qt::Tool);
    dialog->setWindowTitle(labels_.value(QStringLiteral("title")).toString());
    dialog->resize(kPanelWidth, kPanelHeight);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* panel = new QQuickWidget(dialog);
    qmlmodules::registerAll();
    // The theme and language modules read "_langBridge" and "translationsData"
    // where the program installed its interface bridge.
    ui::prepareQmlCard(panel, this, ui::qmlCardBridge() != nullptr);
    panel->engine()->addImageProvider(QStringLiteral("tutorialclip"), new TutorialClipImageProvider);
    panel->rootContext()->setContextProperty(QStringLiteral("_faq"), this);
    panel->setSource(QUrl(QString::fromLatin1(kPanelSource)));
    ui::reportQmlCardErrors(panel, "Tutorial FAQ");
    layout->addWidget(panel);

    if (window) {
        const QPoint centre = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog_ = dialog;
    panelWidget_ = panel;
}

QDialog* TutorialFaqController::panelDialog() const
{
    return dialog_.data();
}

QQuickWidget* TutorialFaqController::panelWidget() const
{
    return panelWidget_.data();
}

void TutorialFaqController::send(const std::string& event, std::map<std::string, std::string> fields) const
{
    if (!telemetry_)
        return;
    fields["faq"] = faqKey_;
    telemetry_(event, fields);
}

} // namespace ortivex::tutorial

/*
 * Assembles the workspace window from a toolbar row and a content area, and keeps that layout in
 * step with a WorkspaceModel. Buttons, shortcuts and the step rail ask the model for a change; its
 * currentStepChanged then runs onModelStepChanged, which picks the toolbox page, docks or undocks
 * the toolbox and swaps in a full-page tool. The docking flag, the top inset and the list of tool
 * ids are shared by these steps, so each must be up to date before the next one reads it. Step
 * indices gain a meaning only through setSteps, and docking can happen only after attachViewport.
 * Subclasses shape the result by overriding the small descriptor methods.
 */
#include "workspaces/WorkspaceTemplate.h"
#include "workspaces/HistoryKeyFilter.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "scene/QmlModules.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/Toolbox.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/StyleSheetUpdate.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceEvents.h"
#include "workspaces/WorkspaceModel.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kTransparentStyle = QStringLiteral("QWidget { background-color: transparent; border: none; }");
constexpr int kViewportMinimumWidth = 650;
constexpr int kSideColumnMinimumWidth = 400;
constexpr int kSideColumnMaximumWidth = 550;
// Height of the chrome's band above the picture. The viewport card and the viewport must be given
// the same inset, and dockedViewportSize subtracts it too.
constexpr int kChromeTopInset = 52;
constexpr int kNavCardOffset = 12;

// The selectors match the object names set in buildFullPageHost, so renaming a widget there drops
// its style. Both buttons are fixed at 84 pixels with no padding, which limits how long their
// translated texts may be.
const char* const kFullPageNavCardStyle
    = "#fullPageNavCard{background:rgba(255,255,255,0.94);border:1px solid #e2e8f0;border-radius:14px;}"
      "QPushButton{min-width:84px;max-width:84px;min-height:30px;max-height:30px;border-radius:8px;"
      "font-size:13px;padding:0;}"
      "QPushButton#fullPagePrevButton{background:#ffffff;color:#475569;border:1px solid #cbd5e1;"
      "font-weight:500;}"
      "QPushButton#fullPagePrevButton:hover{background:#e2e8f0;}"
      "QPushButton#fullPagePrevButton:disabled{color:#c4ccd6;border-color:#e2e8f0;}"
      "QPushButton#fullPageNextButton{background:#3b82f6;color:#ffffff;border:none;font-weight:600;}"
      "QPushButton#fullPageNextButton:hover{background:#2563eb;}"
      "QPushButton#fullPageNextButton:disabled{background:#b1cdfb;}";
/// The same card on the dark theme's pages: no white block on them.
const char* const kFullPageNavCardDarkStyle
    = "#fullPageNavCard{background:rgba(30,41,59,0.94);border:1px solid #475569;border-radius:14px;}"
      "QPushButton{min-width:84px;max-width:84px;min-height:30px;max-height:30px;border-radius:8px;"
      "font-size:13px;padding:0;}"
      "QPushButton#fullPagePrevButton{background:#1e293b;color:#cbd5e1;border:1px solid #475569;"
      "font-weight:500;}"
      "QPushButton#fullPagePrevButton:hover{background:#273449;}"
      "QPushButton#fullPagePrevButton:disabled{color:#64748b;border-color:#334155;}"
      "QPushButton#fullPageNextButton{background:#3b82f6;color:#ffffff;border:none;font-weight:600;}"
      "QPushButton#fullPageNextButton:hover{background:#2563eb;}"
      "QPushButton#fullPageNextButton:disabled{background:#1e3a5f;color:#94a3b8;}";

/// The viewport card's margins: 4 around the picture, none while the tool
/// panel is docked in the view (the view then fills the content area), and
/// `topInset` more above it for the chrome's band.
void setViewportCardMargins(QLayout* layout, bool docked, int topInset)
{
    // With a 52 pixel inset the margins (left, top, right, bottom) are 4, 56, 4, 4 undocked and 0,
    // 52, 0, 0 docked: the band is kept in both states.
    const int m = docked ? 0 : 4;
    layout->setContentsMargins(m, topInset + m, m, m);
}

// A key without a text comes back as the key itself; retranslateSteps relies on this to detect
// missing descriptions.
QString translated(const QByteArray& key)
{
    return Lang::tr(key.constData());
}

// The save itself is left to whoever handles the event; Ctrl+S sends false and Ctrl+Shift+S sends
// true.
void publishQuickSave(bool saveAs)
{
    if (auto bus = EventBus::GetInstance())
        bus->publish(MeshQuickSaveRequestedEvent{saveAs});
}

} // namespace

// The training mode is read once here, so a session that starts or ends later does not change an
// open window. Overrides of a subclass are not reachable from this constructor; buildWindow
// therefore asks for no descriptor, and they are first read in setSteps, attachViewport and
// showEvent.
WorkspaceTemplate::WorkspaceTemplate(QWidget* parent)
    : QWidget(parent)
    , m_trainingMode(core::session::TrainingSession::isActive())
{
    buildWindow();
}

// The alignment subscription has session lifetime, so nothing else here ends it with the window.
// The weak pointer is empty when followHeadAlignment never subscribed or the bus is already gone,
// and then there is nothing to undo.
WorkspaceTemplate::~WorkspaceTemplate()
{
    if (auto bus = m_alignmentBus.lock())
        bus->unsubscribe(m_alignmentSubscription);
}

// ---- descriptors ----------------------------------------------------------

QString WorkspaceTemplate::workspaceKey() const { return {}; }
QString WorkspaceTemplate::tutorialFlowId() const { return {}; }
bool WorkspaceTemplate::isTrainingMode() const { return m_trainingMode; }
QString WorkspaceTemplate::stepPrerequisite(const QString&) const { return {}; }
// Decides what Help does: without a flow id onHelpRequested shows the "coming soon" message.
bool WorkspaceTemplate::tutorialUnavailable() const { return tutorialFlowId().isEmpty(); }
// Asked per step, and only has an effect where supportsToolboxDocking is true and the step uses
// the viewport.
bool WorkspaceTemplate::allowsDockedToolbox(int) const { return true; }
bool WorkspaceTemplate::isHelmetDesign() const { return false; }
bool WorkspaceTemplate::isCncVariant() const { return false; }
bool WorkspaceTemplate::isLowerExtremity() const { return false; }
bool WorkspaceTemplate::isInsoles() const { return false; }
// While this is false attachViewport does not keep the viewport for docking, and
// updateToolboxDocking returns at once, so the toolbox stays in the side column.
bool WorkspaceTemplate::supportsToolboxDocking() const { return false; }

// An index outside the tool ids counts as using the viewport, so the picture stays visible before
// setSteps has supplied any steps.
bool WorkspaceTemplate::stepUsesViewport(int step) const
{
    if (step < 0 || step >= m_toolIds.size())
        return true;
    return m_toolIds.at(step) != QLatin1String("head_compare");
}

QString WorkspaceTemplate::closeConfirmationMessage() const
{
    return Lang::tr("confirm_close_workspace_message");
}

QString WorkspaceTemplate::emptyUndoHint() const
{
    return Lang::tr("undo_nothing_on_page");
}

// Builds the translation key of a step's name: "head_align" gives "tool_head_align". Overrides
// must return a key, not a finished text, because retranslateSteps translates the result.
QByteArray WorkspaceTemplate::stepNameKey(const QString& toolId) const
{
    return "tool_" + toolId.toUtf8();
}

namespace {
// One factory shared by all workspace windows. As a function-local static it is created on first
// use, so it does not depend on the initialisation order of other translation units.
WorkspaceTutorialFactory& tutorialFactory()
{
    static WorkspaceTutorialFactory factory;
    return factory;
}
} // namespace

// Affects only bootstraps created afterwards; a window that already has one keeps it.
void WorkspaceTemplate::setTutorialFactory(WorkspaceTutorialFactory factory)
{
    tutorialFactory() = std::move(factory);
}

// Returns null when no factory is installed; startTutorialOnce then leaves the tutorial unstarted
// and tries again at the next show.
WorkspaceTutorial* WorkspaceTemplate::createTutorialBootstrap(std::shared_ptr<EventBus> bus, const QString& flowId)
{
    const WorkspaceTutorialFactory& factory = tutorialFactory();
    return factory ? factory(this, std::move(bus), flowId) : nullptr;
}

// ---- construction ---------------------------------------------------------

void WorkspaceTemplate::buildWindow()
{
    // The order matters: the toolbar's QML needs the model, makeConnections needs the buttons from
    // buildContentArea, and applyTheme uses most widgets without a null check, so it must come
    // after all of them.
    m_rootLayout = new QVBoxLayout(this);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);
    m_model = new WorkspaceModel(this);
    m_model->setTrainingCase(m_trainingMode);
    // The step rail's Next is this window's Next (a workspace may save its step first).
    m_model->nextHandler = [this] { onNextClicked(); };
    buildToolbarRow();
    connect(this, &WorkspaceTemplate::helpButtonClicked, this, &WorkspaceTemplate::onHelpRequested);
    // A help request from QML is passed on as the window's own helpButtonClicked signal, so
    // onHelpRequested and outside listeners share one entry point.
    connect(m_model, &WorkspaceModel::helpRequested, this, &WorkspaceTemplate::helpButtonClicked);
    buildContentArea();
    m_rootLayout->addWidget(m_toolbarRow);
    m_rootLayout->addWidget(m_contentArea);
    m_toolbarRow->hide();
    makeConnections();
    makeShortcuts();
    m_prevButton->setEnabled(false);
    m_nextButton->setEnabled(false);
    applyTheme(false);
    // Step names are composed strings stored in the model, so they do not follow a language change
    // by themselves and are rebuilt here.
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] {
        retranslateNavButtons();
        retranslateSteps();
    });
    retranslateNavButtons();
}

void WorkspaceTemplate::buildToolbarRow()
{
    ortivex::qmlmodules::registerAll(); // the toolbar's QML imports the shell's bridge module
    SettingsStore* settings = SettingsStore::instance();
    // Created without a parent; adding it to the row layout below hands it to m_toolbarRow.
    m_toolbarView = new QQuickWidget;
    m_toolbarView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_toolbarView->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QQmlContext* context = m_toolbarView->rootContext();
    // The context properties must be set before setSource, since the bindings of the QML file look
    // them up while it loads.
    context->setContextProperty(QStringLiteral("workspaceModel"), m_model);
    context->setContextProperty(QStringLiteral("translationsData"), QVariant(settings->translations()));
    context->setContextProperty(QStringLiteral("_langBridge"), settings); // language and translations for OrtivexLang
    m_toolbarView->setSource(QUrl(QStringLiteral("qrc:/qml_ui/workspace/Toolbar.qml")));
    // Starts at the upper limit of toolbarHeightForWindowHeight; resizeEvent adjusts it
    // afterwards.
    m_toolbarView->setFixedHeight(60);

    m_toolbarRow = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(m_toolbarRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(14);
    rowLayout->addWidget(m_toolbarView, 1);
}

void WorkspaceTemplate::buildContentArea()
{
    m_contentArea = new QWidget(this);
    m_contentArea->setStyleSheet(QStringLiteral("background-color: #f5f5f5; border: none;"));
    m_contentLayout = new QHBoxLayout(m_contentArea);
    m_contentLayout->setContentsMargins(12, 12, 12, 12);
    m_contentLayout->setSpacing(12);

    m_viewportCard = new QWidget(m_contentArea);
    m_viewportCard->setStyleSheet(roundedPanelStyle(false));
    m_viewportCardLayout = new QHBoxLayout(m_viewportCard);
    m_viewportCardLayout->setContentsMargins(4, 4, 4, 4);
    m_viewportCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_viewportCard->setMinimumWidth(kViewportMinimumWidth);
    // The insertion order fixes the layout indices: 0 is the viewport card, 1 the side column, 2
    // the full-page host. The setStretch calls elsewhere address the first two by these numbers.
    m_contentLayout->addWidget(m_viewportCard, 5);

    buildSideColumn();
    m_contentLayout->addWidget(m_sideColumn, 3);
    buildFullPageHost();
    m_contentLayout->addWidget(m_fullPageHost, 5);
    m_fullPageHost->hide();
}

void WorkspaceTemplate::buildSideColumn()
{
    m_sideColumn = new QWidget(m_contentArea);
    m_sideColumn->setStyleSheet(kTransparentStyle);
    m_sideColumn->setMinimumWidth(kSideColumnMinimumWidth);
    m_sideColumn->setMaximumWidth(kSideColumnMaximumWidth);
    m_sideColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sideColumnLayout = new QVBoxLayout(m_sideColumn);
    m_sideColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_sideColumnLayout->setSpacing(12);

    m_toolbox = Toolbox::create(this);
    m_toolbox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_toolbox->setDarkMode(false);
    // The toolbox must stay the first item of this column, above the navigation card;
    // undockToolbox puts it back at index 0 for that reason.
    m_sideColumnLayout->addWidget(m_toolbox);

    m_navRow = new QWidget(m_sideColumn);
    auto* navRowLayout = new QHBoxLayout(m_navRow);
    navRowLayout->setContentsMargins(8, 8, 8, 8);
    navRowLayout->setSpacing(12);
    m_prevButton = new QPushButton(QStringLiteral("← Previous"), m_navRow);
    m_prevButton->setStyleSheet(navButtonStyle(false));
    m_nextButton = new QPushButton(QStringLiteral("Next →"), m_navRow);
    m_nextButton->setStyleSheet(accentButtonStyle(false));
    navRowLayout->addStretch(1);
    navRowLayout->addWidget(m_prevButton);
    navRowLayout->addWidget(m_nextButton);
    navRowLayout->addStretch(1);

    m_navCard = new QWidget(m_sideColumn);
    m_navCard->setStyleSheet(borderedPanelStyle(false));
    auto* navCardLayout = new QVBoxLayout(m_navCard);
    navCardLayout->setContentsMargins(0, 0, 0, 0);
    navCardLayout->setSpacing(0);
    navCardLayout->addWidget(m_navRow);
    m_sideColumnLayout->addWidget(m_navCard);
    // The card and both buttons are hidden separately, so a subclass that wants them must show the
    // buttons as well as the card. Their enabled state is kept current even while hidden.
    m_navCard->hide();
    m_prevButton->hide();
    m_nextButton->hide();
}

void WorkspaceTemplate::buildFullPageHost()
{
    m_fullPageHost = new QWidget(m_contentArea);
    m_fullPageLayout = new QVBoxLayout(m_fullPageHost);
    m_fullPageLayout->setContentsMargins(0, 0, 0, 0);
    m_fullPageLayout->setSpacing(0);

    // Not added to the host's layout: by default the card floats over the page, and
    // positionFloatingNavCard places it by hand.
    m_fullPageNavCard = new QFrame(m_fullPageHost);
    m_fullPageNavCard->setObjectName(QStringLiteral("fullPageNavCard"));
    // Keeps clicks that the card does not handle from passing through to the host beneath it.
    m_fullPageNavCard->setAttribute(Qt::WA_NoMousePropagation);
    m_fullPageNavCard->setStyleSheet(
        QString::fromLatin1(m_darkMode ? kFullPageNavCardDarkStyle : kFullPageNavCardStyle));
    auto* cardLayout = new QHBoxLayout(m_fullPageNavCard);
    cardLayout->setContentsMargins(8, 7, 8, 7);
    cardLayout->setSpacing(6);
    m_fullPagePrevButton = new QPushButton(m_fullPageNavCard);
    m_fullPagePrevButton->setObjectName(QStringLiteral("fullPagePrevButton"));
    m_fullPagePrevButton->setCursor(Qt::PointingHandCursor);
    m_fullPageNextButton = new QPushButton(m_fullPageNavCard);
    m_fullPageNextButton->setObjectName(QStringLiteral("fullPageNextButton"));
    m_fullPageNextButton->setCursor(Qt::PointingHandCursor);
    cardLayout->addWidget(m_fullPagePrevButton);
    cardLayout->addWidget(m_fullPageNextButton);
    m_fullPageNavCard->hide();
    // Since no layout moves the floating card, the filter places it again whenever the host is
    // resized.
    m_fullPageHost->installEventFilter(this);
}

void WorkspaceTemplate::makeConnections()
{
    connect(m_fullPagePrevButton, &QPushButton::clicked, this, &WorkspaceTemplate::onPrevClicked);
    connect(m_prevButton, &QPushButton::clicked, this, &WorkspaceTemplate::onPrevClicked);
    // Through a lambda so that a workspace's override of the virtual slot runs.
    connect(m_fullPageNextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
    // Keeps only the full-page buttons current; the side column's pair is refreshed in
    // onModelStepChanged and setSteps.
    connect(m_model, &WorkspaceModel::canGoNavChanged, this, [this] {
        m_fullPagePrevButton->setEnabled(m_model->canGoPrev());
        m_fullPageNextButton->setEnabled(m_model->canGoNext());
    });
    connect(m_model, &WorkspaceModel::currentStepChanged, this, &WorkspaceTemplate::onModelStepChanged);
    // Reacts to a theme switch made through the model, for example from QML. A change that came in
    // through setDarkMode is applied but not reported again, which would otherwise echo it to the
    // caller.
    connect(m_model, &WorkspaceModel::darkModeChanged, this, [this] {
        applyTheme(m_model->darkMode());
        if (!m_darkEchoSuppressed)
            Q_EMIT darkModeToggled(m_model->darkMode());
    });
    // Asks for confirmation first; the window leaves only through the welcomeRequested signal that
    // requestClose emits.
    connect(m_model, &WorkspaceModel::exitRequested, this, &WorkspaceTemplate::requestClose);
}

void WorkspaceTemplate::makeShortcuts()
{
    // Each shortcut is a child of this widget and works while its top-level window is active,
    // whichever child has the focus.
    auto addShortcut = [this](const QKeySequence& keys, auto&& action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addShortcut(QKeySequence::Undo, [this] {
        if (m_model)
            Q_EMIT m_model->undoRequested();
    });
    // One action for two key combinations, so both work whatever the platform's standard redo key
    // is.
    const auto redo = [this] {
        if (m_model)
            Q_EMIT m_model->redoRequested();
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), redo);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), redo);
    new HistoryKeyFilter(this); // the keys above also reach here from text and number fields
    addShortcut(QKeySequence::Save, [] { publishQuickSave(false); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [] { publishQuickSave(true); });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { handleEscape(); });
}

// ---- steps ----------------------------------------------------------------

void WorkspaceTemplate::setSteps(const QStringList& toolIds)
{
    // Must be stored before currentStepChanged is emitted, because onModelStepChanged runs during
    // that emit and looks up tool ids by index.
    m_toolIds = toolIds;
    if (m_model) {
        m_model->setStepKeys(toolIds);
        // setStepKeys emits nothing, yet currentStepKey may now differ at the same index; this
        // makes bindings read it again.
        Q_EMIT m_model->currentStepChanged();
    }
    if (m_toolbox)
        m_toolbox->setPageKeys(toolIds);
    retranslateSteps();
    m_prevButton->setEnabled(false);
    // The step count comes from the names, so canGoNext is asked only after retranslateSteps has
    // stored them.
    m_nextButton->setEnabled(m_model && m_model->canGoNext());
    if (toolIds.contains(QLatin1String("head_align")))
        followHeadAlignment();
}

// Subscribes at most once per living bus, although setSteps may call it repeatedly: a bus that
// still exists ends the call before the mark is touched, so a repeated setSteps does not undo an
// alignment already reported. Without a bus the step stays marked unfinished, and the next
// setSteps tries again.
void WorkspaceTemplate::followHeadAlignment()
{
    if (!m_model || !m_alignmentBus.expired())
        return;
    // Visiting the step aligns nothing: until an alignment is applied the
    // rail must not show it as done.
    m_model->setStepUnfinished(QStringLiteral("head_align"), true);
    auto bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    // Held weakly, so the window does not keep the bus alive and the destructor can tell whether
    // it still exists.
    m_alignmentBus = bus;
    // The bootstrap clears workspace subscriptions once this window exists:
    // this one follows the window's life instead.
    m_alignmentSubscription = bus->subscribe<HeadAlignmentStateChangedEvent>(
        [model = QPointer<WorkspaceModel>(m_model)](HeadAlignmentStateChangedEvent& e) {
            // Works in both directions: an alignment that is taken back marks the step unfinished
            // again.
            if (model)
                model->setStepUnfinished(QStringLiteral("head_align"), !e.aligned);
        },
        EventBus::SubscriptionLifetime::Session);
}

void WorkspaceTemplate::retranslateSteps()
{
    if (!m_model)
        return;
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < m_toolIds.size(); ++i) {
        const QByteArray toolId = m_toolIds.at(i).toUtf8();
        // Numbers start at 1 for the user while indices start at 0: "head_align" at index 1
        // becomes "2. " followed by the text for "tool_head_align".
        names << QStringLiteral("%1. %2").arg(i + 1).arg(translated(stepNameKey(m_toolIds.at(i))));
        const QByteArray descriptionKey = "tooldesc_" + toolId;
        const QString description = translated(descriptionKey);
        // A result equal to the key means there is no text; an empty description is stored so that
        // the raw key does not appear on screen.
        descriptions << (description == QString::fromUtf8(descriptionKey) ? QString() : description);
    }
    m_model->setStepNames(names);
    m_model->setStepDescriptions(descriptions);
}

// Runs for every currentStepChanged, including the one setSteps emits without an index change, so
// each action here must tolerate being repeated for the same step.
void WorkspaceTemplate::onModelStepChanged()
{
    const int step = m_model->currentStep();
    m_prevButton->setEnabled(m_model->canGoPrev());
    m_nextButton->setEnabled(m_model->canGoNext());
    // The page changes before the Toolbox moves into the viewport, and after it came back.
    const bool dockHere = supportsToolboxDocking() && stepUsesViewport(step) && allowsDockedToolbox(step);
    if (dockHere) {
        if (m_toolbox)
            m_toolbox->showPage(step);
        updateToolboxDocking(step);
    } else {
        updateToolboxDocking(step);
        if (m_toolbox)
            m_toolbox->showPage(step);
    }
    // Comes after the docking update because it reads m_docked to decide whether the side column
    // may be shown.
    updateFullPageTool(step);
    // Sent last, so listeners find the page, docking and full-page state already switched.
    Q_EMIT stepChanged(step);
}

// Returns an empty id for an index out of range. addFullPageTool refuses empty ids, so such a step
// cannot match a full-page tool.
QString WorkspaceTemplate::toolIdAt(int step) const
{
    return step >= 0 && step < m_toolIds.size() ? m_toolIds.at(step) : QString();
}

void WorkspaceTemplate::onPrevClicked()
{
    if (m_model)
        m_model->prevStep();
}

void WorkspaceTemplate::onNextClicked()
{
    if (!m_model)
        return;
    // The steps after the import work on the scan: leaving the import page
    // without one moves on, and says that they need it.
    const int step = m_model->currentStep();
    // An unfinished import step stands for a missing scan. The hint does not hold the user back,
    // and canGoNext keeps it from appearing when there is no step to move to.
    if (m_model->currentStepKey() == QLatin1String("import") && m_model->isUnfinished(step)
        && m_model->canGoNext()) {
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(OverlayHintRequestedEvent {Lang::tr("import_next_without_scan").toStdString(), 6000});
    }
    // Must be nextStep and not requestNext: requestNext calls nextHandler, which leads back to
    // this method and would recurse without end. The model's stepGate can still refuse the change.
    m_model->nextStep();
}

// ---- viewport and docking -------------------------------------------------

QSize WorkspaceTemplate::dockedViewportSize(const QSize& contentSize)
{
    // The viewport card's margins of 4 and the chrome's band above the picture.
    return (contentSize - QSize(8, 8 + kChromeTopInset)).expandedTo(QSize(1, 1));
}

// A null viewport is ignored. Otherwise the card's margins and the viewport get the same inset,
// and where docking is supported the toolbox is docked at once if the current step allows it,
// without waiting for a step change.
void WorkspaceTemplate::attachViewport(VtkWidget* viewport)
{
    if (!viewport)
        return;
    // Without a chrome there is no band to make room for, so the inset falls to 0.
    m_topInset = viewport->chromeView() ? kChromeTopInset : 0;
    setViewportCardMargins(m_viewportCardLayout, m_docked, m_topInset);
    viewport->setChromeTopInset(m_topInset);
    if (supportsToolboxDocking() && m_toolbox) {
        m_dockedViewport = viewport;
        updateToolboxDocking(m_model ? m_model->currentStep() : 0);
    }
}

void WorkspaceTemplate::updateToolboxDocking(int step)
{
    if (!supportsToolboxDocking() || !m_dockedViewport || !m_toolbox)
        return;
    // The same conditions as in onModelStepChanged; if they drifted apart, the page would be
    // switched on the wrong side of the move.
    const bool dock = stepUsesViewport(step) && allowsDockedToolbox(step);
    // Moving between two steps with the same docking state leaves the toolbox where it is, which
    // avoids needless reparenting and margin changes.
    if (dock == m_docked)
        return;
    if (dock) {
        m_toolbox->setFullPageMode(true);
        m_dockedViewport->dockToolPanel(m_toolbox);
        m_sideColumn->hide();
        m_contentLayout->setContentsMargins(0, 0, 0, 0);
        m_contentLayout->setSpacing(0);
        m_contentLayout->setStretch(0, 1);
        setViewportCardMargins(m_viewportCardLayout, true, m_topInset);
    } else {
        undockToolbox();
    }
    // Set only after the move, and for both directions, since undockToolbox does not touch the
    // flag.
    m_docked = dock;
}

// Reverses the docking branch of updateToolboxDocking and restores the 5 to 3 stretch and the
// margins of 12. Callers must have checked the viewport and the toolbox for null and must update
// m_docked themselves.
void WorkspaceTemplate::undockToolbox()
{
    // Inserting reparents the toolbox into the side column, so it has already left the viewport
    // when undockToolPanel runs.
    m_sideColumnLayout->insertWidget(0, m_toolbox);
    m_sideColumn->show();
    m_dockedViewport->undockToolPanel();
    m_toolbox->setFullPageMode(false);
    m_contentLayout->setContentsMargins(12, 12, 12, 12);
    m_contentLayout->setSpacing(12);
    m_contentLayout->setStretch(0, 5);
    m_contentLayout->setStretch(1, 3);
    setViewportCardMargins(m_viewportCardLayout, false, m_topInset);
}

// Brings a docked toolbox back into the side column before the viewport pointer is dropped, so the
// toolbox does not stay a child of a viewport that is going away. Afterwards updateToolboxDocking
// does nothing until the next attachViewport.
void WorkspaceTemplate::detachViewport()
{
    if (m_docked && m_dockedViewport && m_toolbox)
        undockToolbox();
    m_docked = false;
    m_dockedViewport = nullptr;
}

void WorkspaceTemplate::setViewportVisible(bool visible)
{
    m_viewportCard->setMinimumWidth(visible ? kViewportMinimumWidth : 0);
    m_viewportCard->setVisible(visible);
    // Without the picture the side column loses its 550 pixel cap and can fill the window. Showing
    // the picture again restores that cap, replacing any maximum set through
    // setSideColumnWidthRange.
    m_sideColumn->setMaximumWidth(visible ? kSideColumnMaximumWidth : QWIDGETSIZE_MAX);
}

void WorkspaceTemplate::setSideColumnWidthRange(int minimum, int maximum)
{
    m_sideColumn->setMinimumWidth(minimum);
    m_sideColumn->setMaximumWidth(maximum);
    m_sideColumn->updateGeometry();
}

// Not permanent: undocking sets 5 to 3 and a spacing of 12 again, and updateFullPageTool resets
// the spacing at undocked steps once a full-page tool is registered.
void WorkspaceTemplate::setContentStretch(int viewportStretch, int sideStretch, int spacing)
{
    m_contentLayout->setSpacing(spacing);
    m_contentLayout->setStretch(0, viewportStretch);
    m_contentLayout->setStretch(1, sideStretch);
    m_contentArea->updateGeometry();
}

WorkspaceModel* WorkspaceTemplate::workspaceModel() const
{
    return m_model;
}

Toolbox* WorkspaceTemplate::toolbox() const
{
    return m_toolbox;
}

// ---- full-page tools ------------------------------------------------------

void WorkspaceTemplate::addFullPageTool(const QString& toolId, QWidget* page)
{
    // An empty id is refused because toolIdAt returns one for invalid steps, which would then open
    // this page.
    if (!page || !m_fullPageLayout || toolId.isEmpty())
        return;
    m_fullPageTools.insert(toolId, page);
    page->setParent(m_fullPageHost);
    m_fullPageLayout->addWidget(page);
    page->hide();
    // A page registered for the step that is already current appears immediately instead of at the
    // next step change.
    if (m_model)
        updateFullPageTool(m_model->currentStep());
}

void WorkspaceTemplate::updateFullPageTool(int step)
{
    // With no full-page tool registered, the visibility of the viewport card and side column is
    // left alone here.
    if (!m_fullPageHost || m_fullPageTools.isEmpty())
        return;
    // Null both when the step has no full-page tool and when its page has since been deleted;
    // either way the normal layout is shown.
    QWidget* page = m_fullPageTools.value(toolIdAt(step)).data();
    for (const QPointer<QWidget>& widget : std::as_const(m_fullPageTools)) {
        if (widget)
            widget->setVisible(widget == page);
    }
    m_fullPageHost->setVisible(page != nullptr);
    // Must come before the card is made visible, because setParent hides a widget that it moves.
    placeFullPageNavCard(page);
    m_fullPageNavCard->setVisible(page != nullptr);
    if (page) {
        m_fullPagePrevButton->setEnabled(m_model && m_model->canGoPrev());
        m_fullPageNextButton->setEnabled(m_model && m_model->canGoNext());
        // A card placed in a page's own slot is positioned by that slot's layout; only the
        // floating one needs placing by hand.
        if (m_fullPageNavCard->parentWidget() == m_fullPageHost)
            positionFloatingNavCard();
        m_viewportCard->hide();
        m_sideColumn->hide();
        m_contentLayout->setContentsMargins(0, 0, 0, 0);
        m_contentLayout->setSpacing(0);
    } else {
        m_viewportCard->setVisible(stepUsesViewport(step));
        // While the toolbox is docked in the viewport the side column would be an empty strip, so
        // it stays hidden and the content margins stay at 0.
        m_sideColumn->setVisible(!m_docked);
        if (!m_docked) {
            m_contentLayout->setContentsMargins(12, 12, 12, 12);
            m_contentLayout->setSpacing(12);
        }
    }
}

// Moves the one navigation card to where the page wants it: into a child named "fullPageNavSlot"
// that has a layout, otherwise back to the host, where it floats. A null page also sends it back
// to the host.
void WorkspaceTemplate::placeFullPageNavCard(QWidget* page)
{
    QWidget* slot = page ? page->findChild<QWidget*>(QStringLiteral("fullPageNavSlot")) : nullptr;
    QWidget* parent = m_fullPageNavCard->parentWidget();
    if (slot && parent == slot)
        return;
    if (parent && parent != m_fullPageHost) {
        if (parent->layout())
            parent->layout()->removeWidget(m_fullPageNavCard);
        // The slot being left is hidden, so its page does not keep an empty gap; it is shown again
        // when the card returns.
        parent->hide();
    }
    if (slot && slot->layout()) {
        slot->layout()->addWidget(m_fullPageNavCard);
        slot->show();
    } else if (m_fullPageNavCard->parentWidget() != m_fullPageHost) {
        m_fullPageNavCard->setParent(m_fullPageHost);
    }
}

void WorkspaceTemplate::positionFloatingNavCard()
{
    // The card has no layout of its own parent to size it, so it is fitted to its contents before
    // its height is used for centring.
    m_fullPageNavCard->adjustSize();
    // Centred vertically, but never closer than 12 to the top: a host of 800 and a card of 46 give
    // 377, while a host of 60 gives 7, which is raised to 12.
    const int y = std::max(kNavCardOffset, (m_fullPageHost->height() - m_fullPageNavCard->height()) / 2);
    m_fullPageNavCard->move(kNavCardOffset, y);
    m_fullPageNavCard->raise();
}

bool WorkspaceTemplate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fullPageHost && event->type() == QEvent::Resize
        && m_fullPageNavCard->parentWidget() == m_fullPageHost) {
        positionFloatingNavCard();
    }
    // The resize is only observed; the event is still passed on, so the host handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// ---- Escape, close, help and tutorial -------------------------------------

bool WorkspaceTemplate::rejectOpenDialog()
{
    const QWidget* ownWindow = window();
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget* widget : topLevels) {
        if (widget == ownWindow)
            continue;
        // Rejects a single visible dialog per call and reports it, so one Escape closes one
        // dialog. Hidden dialogs that merely still exist are skipped.
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
            dialog->reject();
            return true;
        }
    }
    return false;
}

// Escape is offered in a fixed order: an open dialog, then the installed escapeHandler, and only
// if neither takes it the question about closing the workspace.
void WorkspaceTemplate::handleEscape()
{
    if (rejectOpenDialog())
        return;
    if (m_model && m_model->escapeHandler && m_model->escapeHandler())
        return;
    requestClose();
}

void WorkspaceTemplate::requestClose()
{
    // Checked here as well because exitRequested arrives without passing handleEscape; an open
    // dialog is then rejected instead of a confirmation being stacked on it.
    if (rejectOpenDialog() || !m_model)
        return;
    if (AppConfirmDialog::ask(this, Lang::tr("confirm_close_workspace_title"), closeConfirmationMessage()))
        Q_EMIT m_model->welcomeRequested();
}

// Does nothing when a flow exists; helpButtonClicked has then still been emitted for other
// listeners.
void WorkspaceTemplate::onHelpRequested()
{
    if (tutorialUnavailable())
        showTutorialComingSoon();
}

void WorkspaceTemplate::showTutorialComingSoon()
{
    ortivex::ui::DialogProvider::instance().information(this, Lang::tr("tut_coming_soon_title"),
                                                        Lang::tr("tut_coming_soon_message"));
}

void WorkspaceTemplate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tried on every show, since an earlier attempt may have failed for lack of a bus or factory;
    // m_tutorialStarted stops it after the first success.
    startTutorialOnce();
}

void WorkspaceTemplate::startTutorialOnce()
{
    if (m_tutorialStarted)
        return;
    const QString flowId = tutorialFlowId();
    if (flowId.isEmpty())
        return;
    if (!m_tutorialBootstrap) {
        std::shared_ptr<EventBus> bus = EventBus::TryGetInstance();
        if (!bus)
            return;
        m_tutorialBootstrap = createTutorialBootstrap(bus, flowId);
        if (!m_tutorialBootstrap)
            return;
        // Must be set before startOrResume runs, which the timer below ensures.
        m_tutorialBootstrap->trainingMode = isTrainingMode();
    }
    // Set when the start is scheduled, not when it runs, so a second show in between does not
    // queue another one.
    m_tutorialStarted = true;
    // Deferred until control returns to the event loop, after the show event has been handled.
    // With this window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_tutorialBootstrap)
            m_tutorialBootstrap->startOrResume();
    });
}

// In training mode a first-case flow is preferred: "helmet-flow" becomes "helmet-first-case-flow"
// if that resource exists, otherwise "helmet-flow" itself is tried. An empty result means no flow
// is available, which a subclass can return from tutorialFlowId to switch the tutorial off.
QString WorkspaceTemplate::resolveTutorialFlowId(const QString& baseId, bool trainingMode,
                                                 const FlowResourceExists& exists)
{
    // A caller may pass its own check for existence; an empty function falls back to looking in
    // the Qt resources.
    const FlowResourceExists resourceExists = exists ? exists : [](const QString& flowId) {
        return QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(flowId));
    };
    const QString flowSuffix = QStringLiteral("-flow");
    if (trainingMode && baseId.endsWith(flowSuffix)) {
        const QString firstCase = baseId.left(baseId.size() - flowSuffix.size()) + QStringLiteral("-first-case-flow");
        if (resourceExists(firstCase))
            return firstCase;
    }
    if (!baseId.isEmpty() && resourceExists(baseId))
        return baseId;
    return {};
}

QString WorkspaceTemplate::resolveTutorialFlowId(const QString& baseId) const
{
    return resolveTutorialFlowId(baseId, m_trainingMode);
}

// ---- theme, texts and size ------------------------------------------------

void WorkspaceTemplate::setDarkMode(bool enabled)
{
    // The model emits darkModeChanged during the call below, so the flag only has to be raised
    // around it to keep darkModeToggled silent.
    m_darkEchoSuppressed = true;
    if (m_model)
        m_model->setDarkMode(enabled);
    m_darkEchoSuppressed = false;
    // Needed even with a model: when its value was already equal it emits nothing, and the theme
    // would otherwise not be applied.
    applyTheme(enabled);
}

void WorkspaceTemplate::applyTheme(bool dark)
{
    // Stored first because applyNavCardTheme reads the member and not the parameter.
    m_darkMode = dark;
    updateStyleSheet(m_contentArea, QStringLiteral("background-color: %1; border: none;")
                                        .arg(dark ? QStringLiteral("#0f172a") : QStringLiteral("#f5f5f5")));
    updateStyleSheet(m_viewportCard, roundedPanelStyle(dark));
    // A theme change keeps the margins of the docking state: a docked view
    // that took the undocked margins moved by 4 pixels at the next step change.
    setViewportCardMargins(m_viewportCardLayout, m_docked, m_topInset);
    updateStyleSheet(m_sideColumn, kTransparentStyle);
    updateStyleSheet(m_navRow, kTransparentStyle);
    updateStyleSheet(m_navCard, borderedPanelStyle(dark));
    updateStyleSheet(m_prevButton, navButtonStyle(dark));
    updateStyleSheet(m_nextButton, accentButtonStyle(dark));
    if (m_fullPageNavCard)
        updateStyleSheet(m_fullPageNavCard,
            QString::fromLatin1(dark ? kFullPageNavCardDarkStyle : kFullPageNavCardStyle));
    if (m_toolbox)
        m_toolbox->setDarkMode(dark);
    applyNavCardTheme();
    // Reaches every viewport placed in the card, including one that attachViewport did not keep
    // because docking is unsupported. Other widgets in the card are skipped.
    for (int i = 0; i < m_viewportCardLayout->count(); ++i) {
        if (auto* viewport = qobject_cast<VtkWidget*>(m_viewportCardLayout->itemAt(i)->widget()))
            viewport->setDarkMode(dark);
    }
    update();
}

void WorkspaceTemplate::applyNavCardTheme()
{
    if (!m_navCard || !m_toolbarRow)
        return;
    updateStyleSheet(m_toolbarRow, QStringLiteral("QWidget { background-color: %1; border: none; }")
                                    .arg(m_darkMode ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff")));
    updateStyleSheet(m_navCard, borderedPanelStyle(m_darkMode));
    updateStyleSheet(m_navRow, QStringLiteral("QWidget { background: transparent; border: none; }"));
}

void WorkspaceTemplate::retranslateNavButtons()
{
    m_prevButton->setText(Lang::tr("prev_btn"));
    m_nextButton->setText(Lang::tr("next_btn"));
    // The full-page buttons use the step rail's texts, not those of the side column's pair, so the
    // two pairs may read differently.
    m_fullPagePrevButton->setText(Lang::tr("steprail_geri"));
    m_fullPageNextButton->setText(Lang::tr("steprail_ileri"));
}

int WorkspaceTemplate::toolbarHeightForWindowHeight(int windowHeight)
{
    // 6.5 percent of the window height, held between 40 and 60: 800 gives 52, 500 gives 33 and is
    // raised to 40, 1080 gives 70 and is cut to 60.
    const long height = std::lround(0.065 * windowHeight);
    return static_cast<int>(std::clamp(height, 40L, 60L));
}

void WorkspaceTemplate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The toolbar view is created during buildWindow, so a resize without one has nothing to
    // adjust.
    if (!m_toolbarView)
        return;
    const int height = toolbarHeightForWindowHeight(event->size().height());
    // Within the clamped ranges most resizes give the same height; skipping those avoids a
    // needless new layout pass.
    if (height != m_toolbarView->height())
        m_toolbarView->setFixedHeight(height);
}

#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "workspaces/WorkspaceTutorial.h"

#include <cstdint>
#include <functional>
#include <memory>

class EventBus;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QQuickWidget;
class QVBoxLayout;
class Toolbox;
class VtkWidget;
class WorkspaceModel;

/// Base of every workspace window: a hidden QML toolbar row over a content
/// area with the viewport card, the side column (the Toolbox of tool panels
/// above a navigation card) and a host for full-page tools.
///
/// It keeps the workspace's steps (one tool id each) in its WorkspaceModel and
/// reacts to the model's step changes: it shows the step's tool page, docks
/// the Toolbox into the 3D viewport on steps that allow it (and back into the
/// side column on the others), and shows a full-page tool with its floating
/// navigation card on steps that have one. It also handles the workspace
/// shortcuts (Undo, Ctrl+Y, Save, Ctrl+Shift+S, Escape), asks before the
/// workspace is closed, starts the workspace tutorial on first show and
/// applies light or dark styling.
///
/// Subclasses answer the virtual descriptors (workspace key, tutorial flow,
/// docking rules, kind flags) and call setSteps in their constructors.
///
/// Failure handling: missing parts are skipped silently (no model, no
/// Toolbox, no viewport, no bus); invalid step indexes are ignored; a toolbar
/// that fails to load leaves the window working.
///
/// Ownership: the model, the Toolbox, full-page widgets, shortcuts and the
/// tutorial bootstrap are children of the window. Threading: main thread.
class WorkspaceTemplate : public QWidget {
    Q_OBJECT
public:
    /// Whether a tutorial flow resource exists, given its flow id.
    using FlowResourceExists = std::function<bool(const QString& flowId)>;

    explicit WorkspaceTemplate(QWidget* parent = nullptr);
    ~WorkspaceTemplate() override;

    // ---- descriptors (overridden by the workspaces) ----
    virtual QString workspaceKey() const;
    virtual QString tutorialFlowId() const;
    virtual bool isTrainingMode() const;
    /// Non-empty when something must be done before the step can be entered.
    virtual QString stepPrerequisite(const QString& stepKey) const;
    virtual bool tutorialUnavailable() const;
    /// False only for the "head_compare" step; true for an index outside the steps.
    virtual bool stepUsesViewport(int step) const;
    virtual bool allowsDockedToolbox(int step) const;
    virtual bool isHelmetDesign() const;
    virtual bool isCncVariant() const;
    virtual bool isLowerExtremity() const;
    virtual bool isInsoles() const;
    virtual bool supportsToolboxDocking() const;
    virtual QString closeConfirmationMessage() const;
    /// What an undo request says when the page's history has nothing to take
    /// back (translated; the viewport shows it as a hint).
    virtual QString emptyUndoHint() const;
    /// Translation key of a step's name in the step rail: "tool_" + the tool id.
    virtual QByteArray stepNameKey(const QString& toolId) const;
    /// The window's tour, from the installed factory; null without one.
    virtual WorkspaceTutorial* createTutorialBootstrap(std::shared_ptr<EventBus> bus, const QString& flowId);

    /// Installs the factory of every window's tour (an empty one removes it).
    /// Main thread, before workspace windows are shown.
    static void setTutorialFactory(WorkspaceTutorialFactory factory);

    // ---- operations ----
    /// Installs the tool ids of the steps, refreshes names and descriptions.
    /// A "head_align" step among them shows as done only while the head is
    /// aligned (HeadAlignmentStateChangedEvent on the process bus; not aligned
    /// until it says so).
    void setSteps(const QStringList& toolIds);
    QStringList toolIds() const { return m_toolIds; }
    /// The size a docked viewport with chrome gets in a content area of `contentSize`.
    static QSize dockedViewportSize(const QSize& contentSize);
    /// Takes the viewport already added to viewportCardLayout; docks the Toolbox when allowed.
    void attachViewport(VtkWidget* viewport);
    /// Forgets the viewport before it is deleted: a Toolbox docked in it goes
    /// back to the side column first.
    void detachViewport();
    /// A widget that fills the content area on the step of `toolId`.
    void addFullPageTool(const QString& toolId, QWidget* page);
    void setViewportVisible(bool visible);
    void setSideColumnWidthRange(int minimum, int maximum);
    void setContentStretch(int viewportStretch, int sideStretch, int spacing);

    WorkspaceModel* workspaceModel() const;
    Toolbox* toolbox() const;
    QHBoxLayout* viewportCardLayout() const { return m_viewportCardLayout; }
    QWidget* sideColumn() const { return m_sideColumn; }
    bool isToolboxDocked() const { return m_docked; }
    bool darkMode() const { return m_darkMode; }

    /// Escape: rejects an open dialog, else lets the model's escapeHandler
    /// consume it, else asks to close the workspace.
    void handleEscape();
    /// Asks to close the workspace (nothing while a dialog was open or without
    /// a model); on yes the model emits welcomeRequested.
    void requestClose();

    /// The flow id to use for `baseId`: in training mode the "-first-case-flow"
    /// variant of an id ending in "-flow", when its resource exists; else the
    /// base when its resource exists; else empty (no tutorial). `exists`
    /// defaults to a test for ":/src/resources/tutorial/<id>.json".
    static QString resolveTutorialFlowId(const QString& baseId, bool trainingMode,
                                         const FlowResourceExists& exists = {});

    /// Toolbar height for a window height: 6.5 % rounded (halves away from
    /// zero), kept within 40..60 pixels.
    static int toolbarHeightForWindowHeight(int windowHeight);

public slots:
    /// Applies the mode; never emits darkModeToggled.
    void setDarkMode(bool enabled);

signals:
    void darkModeToggled(bool enabled);
    void stepChanged(int step);
    void helpButtonClicked();

protected:
    /// resolveTutorialFlowId with this window's training mode.
    QString resolveTutorialFlowId(const QString& baseId) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

protected slots:
    void onPrevClicked();
    virtual void onNextClicked();

private slots:
    void onHelpRequested();

private:
    void buildWindow();
    void buildToolbarRow();
    void buildContentArea();
    void buildSideColumn();
    void buildFullPageHost();
    void makeConnections();
    void makeShortcuts();
    void onModelStepChanged();
    void updateToolboxDocking(int step);
    void undockToolbox();
    void updateFullPageTool(int step);
    void placeFullPageNavCard(QWidget* page);
    void positionFloatingNavCard();
    bool rejectOpenDialog();
    void startTutorialOnce();
    void showTutorialComingSoon();
    void retranslateSteps();
    void retranslateNavButtons();
    void applyTheme(bool dark);
    void applyNavCardTheme();
    QString toolIdAt(int step) const;
    void followHeadAlignment();

    QVBoxLayout* m_rootLayout = nullptr;
    QWidget* m_toolbarRow = nullptr;
    QQuickWidget* m_toolbarView = nullptr;
    WorkspaceModel* m_model = nullptr;
    std::weak_ptr<EventBus> m_alignmentBus;
    std::uint64_t m_alignmentSubscription = 0;
    QWidget* m_contentArea = nullptr;
    QHBoxLayout* m_contentLayout = nullptr;
    QWidget* m_viewportCard = nullptr;
    QHBoxLayout* m_viewportCardLayout = nullptr;
    QWidget* m_sideColumn = nullptr;
    QVBoxLayout* m_sideColumnLayout = nullptr;
    QPointer<Toolbox> m_toolbox;
    QWidget* m_fullPageHost = nullptr;
    QVBoxLayout* m_fullPageLayout = nullptr;
    QMap<QString, QPointer<QWidget>> m_fullPageTools;
    QFrame* m_fullPageNavCard = nullptr;
    QPushButton* m_fullPagePrevButton = nullptr;
    QPushButton* m_fullPageNextButton = nullptr;
    QPushButton* m_prevButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QWidget* m_navRow = nullptr;
    QWidget* m_navCard = nullptr;
    bool m_darkMode = false;
    bool m_darkEchoSuppressed = false;
    QStringList m_toolIds;
    QPointer<VtkWidget> m_dockedViewport;
    bool m_docked = false;
    int m_topInset = 0;
    QPointer<WorkspaceTutorial> m_tutorialBootstrap;
    bool m_tutorialStarted = false;
    bool m_trainingMode = false;
};

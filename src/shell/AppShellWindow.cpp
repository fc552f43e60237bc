#include "shell/AppShellWindow.h"

#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "workspaces/WorkspaceCatalogue.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kGeometryKey = QStringLiteral("ui/appShellGeometry");
const QString kDarkModeKey = QStringLiteral("ui/darkMode");

/// One choice of the welcome page: a workspace display name, the key of its
/// title and the variant passed to createWorkspace.
struct WorkspaceChoice {
    const char* name;
    const char* titleKey; ///< null: the name is shown as it is
    const char* variant;
    const char* variantKey; ///< null: no variant line
};

constexpr WorkspaceChoice kChoices[] = {
    {"Lower Extremity", "lower_extremity", "cnc", "variant_cnc_title"},
    {"Lower Extremity", "lower_extremity", "3d", "variant_3d_title"},
    {"AFO", nullptr, "cnc", "variant_cnc_title"},
    {"AFO", nullptr, "3d", "variant_3d_title"},
    {"Upper Extremity", "upper_extremity", "", nullptr},
    {"Selection", "upper_extremity_sel", "", nullptr},
    {"Splint", "splint", "", nullptr},
    {"Insoles", "insoles", "", nullptr},
    {"Scoliosis", "scoliosis", "", nullptr},
    {"Head Socket Analyses", "head_socket", "", nullptr},
    {"Head Socket Design", "head_socket_design", "", nullptr},
};

QString choiceText(const WorkspaceChoice& choice)
{
    QString text = choice.titleKey ? Lang::tr(choice.titleKey) : QString::fromLatin1(choice.name);
    if (choice.variantKey)
        text += QStringLiteral("\n") + Lang::tr(choice.variantKey);
    return text;
}

} // namespace

AppShellWindow::AppShellWindow(QWidget* parent)
    : QMainWindow(parent)
{
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    m_welcomePage = buildWelcomePage();
    m_stack->addWidget(m_welcomePage);
    // Workspaces draw through OpenGL widgets (the 3D view, the QML toolbar and
    // chrome). A window without such a child is drawn without OpenGL, and Qt
    // destroys and recreates it when the first one arrives: the first opened
    // workspace then shows a black window until its first complete frame. This
    // hidden child makes the window OpenGL-composed from the start (not on the
    // platforms that have no OpenGL, where it would keep the window from showing).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        auto* composition = new QOpenGLWidget(m_welcomePage);
        composition->setObjectName(QStringLiteral("openGlComposition"));
        composition->hide();
    }
    setWindowTitle(QStringLiteral("Ortivex Labs"));
    connect(QmlBridge::instance(), &QmlBridge::languageChanged, this, [this] {
        retranslateWelcome();
        if (!m_workspaceName.isEmpty())
            setWorkspaceTitle(m_workspaceName);
    });
    applyWelcomeTheme();
}

AppShellWindow::~AppShellWindow() = default;

void AppShellWindow::initialize(AuthManager*, domain::PatientsManager*, UserManager*,
                                application::ControllerHub* hub, EventBus* bus)
{
    registerShellQmlSingletons();
    m_hub = hub;
    m_bus = bus;
    showWelcome();
    resize(1440, 900); // the size it returns to when it is no longer maximised
    showMaximized();
}

void AppShellWindow::restoreSavedState()
{
    const QSettings settings;
    setDarkMode(settings.value(kDarkModeKey, false).toBool());
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if ((geometry.isEmpty() || !restoreGeometry(geometry)) && !isMaximized())
        resize(1440, 900);
}

void AppShellWindow::setBeforeCloseHandler(std::function<void(std::function<void()>)> handler)
{
    m_beforeClose = std::move(handler);
}

void AppShellWindow::showOpeningFeedback()
{
    if (!m_openingCard) {
        m_openingCard = new QLabel(m_welcomePage);
        m_openingCard->setObjectName(QStringLiteral("welcomeOpeningCard"));
        m_openingCard->setAlignment(Qt::AlignCenter);
        m_openingCard->setStyleSheet(
            QStringLiteral("QLabel#welcomeOpeningCard { background-color: rgba(15, 23, 42, 200);"
                           " color: #f8fafc; font-size: 17px; font-weight: 600; }"));
    }
    m_openingCard->setText(Lang::tr("sys_workspace_preparing"));
    m_openingCard->setGeometry(m_welcomePage->rect());
    m_openingCard->show();
    m_openingCard->raise();
    // Drawn now: building the workspace keeps the event loop busy until it shows.
    if (isVisible())
        m_openingCard->repaint();
}

void AppShellWindow::showWelcome()
{
    if (m_openingCard)
        m_openingCard->hide();
    m_stack->setCurrentWidget(m_welcomePage);
    m_workspaceName.clear();
    setWindowTitle(QStringLiteral("Ortivex Labs"));
}

QString AppShellWindow::workspaceDisplayName(const QString& name)
{
    for (const WorkspaceChoice& choice : kChoices) {
        if (name == QLatin1String(choice.name))
            return choice.titleKey ? Lang::tr(choice.titleKey) : name;
    }
    return name;
}

void AppShellWindow::setWorkspaceTitle(const QString& workspaceName)
{
    m_workspaceName = workspaceName;
    setWindowTitle(QStringLiteral("Ortivex Labs - ") + workspaceDisplayName(workspaceName));
}

bool AppShellWindow::isShowingWelcome() const
{
    return m_stack->currentWidget() == m_welcomePage;
}

void AppShellWindow::showWorkspaceWidget(QWidget* workspace)
{
    if (!workspace)
        return;
    if (m_workspace && m_workspace != workspace) {
        m_stack->removeWidget(m_workspace);
        m_workspace->deleteLater();
    }
    m_workspace = workspace;
    if (m_stack->indexOf(workspace) < 0)
        m_stack->addWidget(workspace);
    m_stack->setCurrentWidget(workspace);
}

void AppShellWindow::openWorkspace(const QString& name, const QString& variant)
{
    WorkspaceTemplate* workspace = createWorkspace(name, nullptr, variant);
    if (!workspace)
        return;
    emit setupBackendRequested(workspace, name);
}

void AppShellWindow::setDarkMode(bool enabled)
{
    if (enabled == m_darkMode)
        return;
    m_darkMode = enabled;
    applyWelcomeTheme();
    emit shellDarkModeChanged(enabled);
}

void AppShellWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeApproved || !m_beforeClose) {
        m_closeApproved = false;
        m_closeInProgress = false;
        QSettings().setValue(kGeometryKey, saveGeometry());
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_closeInProgress)
        return;
    m_closeInProgress = true;
    QPointer<AppShellWindow> self(this);
    m_beforeClose([self] {
        if (!self)
            return;
        self->m_closeApproved = true;
        // Closed from the event loop: the handler may call this from inside closeEvent.
        QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
    });
}

QWidget* AppShellWindow::buildWelcomePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("welcomePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(48, 40, 48, 40);
    layout->setSpacing(16);
    m_welcomeTitle = new QLabel(page);
    m_welcomeTitle->setObjectName(QStringLiteral("welcomeTitle"));
    m_welcomeSubtitle = new QLabel(page);
    m_welcomeSubtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    layout->addWidget(m_welcomeTitle);
    layout->addWidget(m_welcomeSubtitle);

    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    int index = 0;
    for (const WorkspaceChoice& choice : kChoices) {
        auto* button = new QPushButton(page);
        button->setObjectName(QStringLiteral("workspaceButton:%1:%2")
                                  .arg(QLatin1String(choice.name), QLatin1String(choice.variant)));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumSize(220, 96);
        const QString name = QString::fromLatin1(choice.name);
        const QString variant = QString::fromLatin1(choice.variant);
        connect(button, &QPushButton::clicked, this, [this, name, variant] {
            showOpeningFeedback();
            openWorkspace(name, variant);
        });
        grid->addWidget(button, index / 4, index % 4);
        ++index;
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    retranslateWelcome();
    return page;
}

void AppShellWindow::retranslateWelcome()
{
    if (!m_welcomeTitle)
        return;
    m_welcomeTitle->setText(Lang::tr("welcome"));
    m_welcomeSubtitle->setText(Lang::tr("select_operation"));
    const auto buttons = m_welcomeTitle->parentWidget()->findChildren<QPushButton*>();
    for (const WorkspaceChoice& choice : kChoices) {
        const QString objectName = QStringLiteral("workspaceButton:%1:%2")
                                       .arg(QLatin1String(choice.name), QLatin1String(choice.variant));
        for (QPushButton* button : buttons) {
            if (button->objectName() == objectName)
                button->setText(choiceText(choice));
        }
    }
}

void AppShellWindow::applyWelcomeTheme()
{
    const QString background = m_darkMode ? QStringLiteral("#0f172a") : QStringLiteral("#f5f5f5");
    const QString card = m_darkMode ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff");
    const QString border = m_darkMode ? QStringLiteral("#475569") : QStringLiteral("#e2e8f0");
    const QString text = m_darkMode ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    const QString muted = m_darkMode ? QStringLiteral("#94a3b8") : QStringLiteral("#64748b");
    m_welcomePage->setStyleSheet(
        QStringLiteral("QWidget#welcomePage { background-color: %1; }"
                       "QLabel#welcomeTitle { color: %4; font-size: 28px; font-weight: 700; }"
                       "QLabel#welcomeSubtitle { color: %5; font-size: 15px; }"
                       "QPushButton { background-color: %2; color: %4; border: 1px solid %3;"
                       " border-radius: 12px; font-size: 15px; font-weight: 600; padding: 12px; }"
                       "QPushButton:hover { border: 1px solid #3b82f6; }")
            .arg(background, card, border, text, muted));
}

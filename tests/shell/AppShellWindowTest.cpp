#include "shell/AppShellWindow.h"

#include "shell/QmlBridge.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

TEST(AppShellWindow, WelcomePageOpensEveryWorkspaceAndVariant)
{
    AppShellWindow shell;
    std::vector<std::pair<QString, int>> opened; // name and step count
    QObject::connect(&shell, &AppShellWindow::setupBackendRequested, &shell,
                     [&](WorkspaceTemplate* workspace, const QString& name) {
                         opened.emplace_back(name, workspace->workspaceModel()->stepCount());
                         delete workspace;
                     });
    const auto buttons = shell.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->objectName().startsWith("workspaceButton:"))
            button->click();
    }
    ASSERT_EQ(opened.size(), 11u); // nine workspaces, two of them in two variants
    EXPECT_EQ(opened.front(), (std::pair<QString, int>{"Lower Extremity", 8}));  // CNC
    EXPECT_EQ(opened[1], (std::pair<QString, int>{"Lower Extremity", 11}));      // 3D print
    shell.openWorkspace("Compare Models", ""); // not a workspace of the welcome page
    EXPECT_EQ(opened.size(), 11u);
}

TEST(AppShellWindow, ShowsOneWorkspaceAtATime)
{
    AppShellWindow shell;
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    shell.showWorkspaceWidget(first);
    shell.showWorkspaceWidget(first); // the same one again stays
    EXPECT_FALSE(shell.isShowingWelcome());
    shell.showWorkspaceWidget(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(shell.currentWorkspaceWidget(), second.data());
    shell.showWelcome();
    EXPECT_TRUE(shell.isShowingWelcome());
    EXPECT_EQ(shell.windowTitle(), "Ortivex Labs");
}

TEST(AppShellWindow, RestoresDarkModeAndSignalsChanges)
{
    QSettings().setValue("ui/darkMode", true);
    AppShellWindow shell;
    QSignalSpy changed(&shell, &AppShellWindow::shellDarkModeChanged);
    shell.restoreSavedState();
    EXPECT_TRUE(shell.darkMode());
    shell.setDarkMode(true);
    EXPECT_EQ(changed.count(), 1);
}

TEST(QmlBridgeStartup, ScaleAndSessionRestoreState)
{
    QmlBridge* bridge = QmlBridge::instance();
    QSignalSpy applied(bridge, &QmlBridge::uiScaleAppliedChanged);
    QSignalSpy restore(bridge, &QmlBridge::sessionRestorePendingChanged);
    bridge->setUiScaleApplied(110);
    bridge->setUiScaleApplied(110);
    EXPECT_EQ(bridge->uiScaleApplied(), 110);
    EXPECT_EQ(applied.count(), 1);
    bridge->setUiScaleApplied(100);

    bridge->clearSessionRestorePending();
    bridge->clearSessionRestorePending();
    EXPECT_FALSE(bridge->sessionRestorePending());
    EXPECT_LE(restore.count(), 1);

    QSignalSpy scale(bridge, &QmlBridge::uiScaleChanged);
    bridge->setUiScale(200); // kept within 90..130
    EXPECT_EQ(bridge->uiScale(), 130);
    EXPECT_EQ(QSettings().value("ui/scale").toInt(), 130);
    EXPECT_EQ(scale.count(), 1);
    bridge->setUiScale(100);
}

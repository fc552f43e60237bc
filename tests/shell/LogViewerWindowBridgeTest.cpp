#include "infrastructure/logging/LogViewerWindow.h"

#include "infrastructure/logging/viewer/LogViewerController.h"
#include "scene/Lang.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

// The viewer's QML over the shell's own bridge: texts in the bridge's
// language, the controller's catalogue language bound to it, and the shell's
// dark mode restyling an open window at once.
TEST(LogViewerWindowBridge, FollowsTheShellsLanguageAndDarkMode)
{
    QmlBridge bridge;
    const bool wasDark = bridge.darkMode();
    bridge.setDarkMode(false);
    bridge.setLanguage(QStringLiteral("en"));
    const QVariantMap table = Lang::translationsAsVariantMap();

    auto* window = new LogViewerWindow(nullptr, {}, &bridge, table, nullptr);
    QPointer<LogViewerWindow> guard(window);
    window->show();
    QQuickItem* root = window->quickWidget()->rootObject();
    ASSERT_NE(root, nullptr);
    auto* title = root->findChild<QQuickItem*>(QStringLiteral("lvEmptyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), table["en"].toMap()["lv_empty_title"].toString());
    EXPECT_EQ(window->controller()->language(), QStringLiteral("en"));

    auto* background = qvariant_cast<QQuickItem*>(root->property("background"));
    ASSERT_NE(background, nullptr);
    const QColor light = background->property("color").value<QColor>();
    bridge.setDarkMode(true);
    QTest::qWait(20);
    const QColor dark = background->property("color").value<QColor>();
    EXPECT_NE(dark, light);
    EXPECT_LT(dark.lightness(), light.lightness());

    window->close();
    bridge.setDarkMode(wasDark);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}

/*
 * Drives the intro window with small QML files written to a temporary directory and checks when
 * its blocking call returns and who removes the view. A screen that cannot load returns at once,
 * and its view stays until the window is destroyed. A screen that loads keeps a nested event loop
 * running until it emits introFinished, after which the view is gone.
 */
#include "shell/QmlIntroWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The file is closed when this returns, so its content is on disk before the window loads the URL.
QUrl writeQml(const QTemporaryDir& dir, const char* name, const QByteArray& qml)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    return QUrl::fromLocalFile(path);
}

TEST(QmlIntroWindow, BrokenQmlReturnsAtOnceWithoutShowing)
{
    QTemporaryDir dir;
    QmlIntroWindow intro(writeQml(dir, "Broken.qml", "import QtQuick\nItem { width: \n"));
    QElapsedTimer clock;
    clock.start();
    intro.showIntro();
    EXPECT_LT(clock.elapsed(), 3000); // no nested loop ran
    EXPECT_FALSE(intro.isWaiting());
    ASSERT_NE(intro.view(), nullptr); // left for the destructor
    EXPECT_FALSE(intro.view()->isVisible());
}

TEST(QmlIntroWindow, NestedLoopEndsWhenTheScreenFinishes)
{
    QTemporaryDir dir;
    const QUrl screen = writeQml(dir, "Quick.qml", R"(
import QtQuick
Item {
    signal introFinished()
    Timer { interval: 50; running: true; onTriggered: parent.introFinished() }
}
)");
    QmlIntroWindow intro(screen);
    bool ranDuringIntro = false;
    // A zero timer fires only once an event loop runs, so this can only be recorded from inside
    // showIntro.
    QTimer::singleShot(0, [&] { ranDuringIntro = intro.isWaiting() && intro.view()->isVisible(); });
    intro.showIntro();
    EXPECT_TRUE(ranDuringIntro); // the caller's event loop kept running meanwhile
    EXPECT_FALSE(intro.isWaiting());
    EXPECT_EQ(intro.view(), nullptr);
}

TEST(QmlIntroWindow, DestroyingDeletesARemainingViewLater)
{
    QTemporaryDir dir;
    QPointer<QQuickView> view;
    {
        QmlIntroWindow intro(writeQml(dir, "Broken.qml", "not qml"));
        intro.showIntro();
        view = intro.view();
        ASSERT_TRUE(view);
    }
    EXPECT_TRUE(view); // deleted later, not at once
    // No event loop runs here, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
}

} // namespace

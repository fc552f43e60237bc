#include "scene/QmlModules.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QQuickWidget>
#include <QTimer>

#include <vector>

namespace {

std::vector<QString>* warnings = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (warnings && type != QtDebugMsg && type != QtInfoMsg)
        warnings->push_back(message);
}

// Every demonstration of the tutorial module loads and runs a while in a
// frame of the card's size without a QML error or warning.
TEST(TutorialMiniDemos, EveryDemonstrationLoadsWithoutWarnings)
{
    const QStringList demos = QDir(QStringLiteral(":/qml_ui/OrtivexTutorial/demos")).entryList({"*.qml"});
    ASSERT_GE(demos.size(), 29);
    ortivex::qmlmodules::registerAll();
    for (const QString& demo : demos) {
        std::vector<QString> seen;
        warnings = &seen;
        const QtMessageHandler previous = qInstallMessageHandler(&collectWarnings);
        {
            QQuickWidget frame;
            ortivex::ui::prepareQmlCard(&frame, nullptr, true);
            frame.resize(320, 160);
            frame.setSource(QUrl(QStringLiteral("qrc:/qml_ui/OrtivexTutorial/demos/") + demo));
            EXPECT_EQ(frame.status(), QQuickWidget::Ready) << demo.toStdString();
            frame.show();
            QCoreApplication::processEvents();
            QEventLoop loop;
            QTimer::singleShot(60, &loop, &QEventLoop::quit);
            loop.exec();
        }
        qInstallMessageHandler(previous);
        warnings = nullptr;
        for (const QString& w : seen)
            ADD_FAILURE() << demo.toStdString() << ": " << w.toStdString();
    }
}

} // namespace

/*
 * Runs the updater window twice, once with an address that is refused at construction and once
 * with a real package that installs. The dialog owns the downloader and mirrors its state into a
 * QML scene; the tests read that state back through named QML items and through spies on the
 * dialog's signals. The spies are attached after construction, so they count only what comes
 * later.
 */
#include "DownloadDialog.h"
#include "UpdaterDownloadFixture.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>

using updatertest::kValidHash;
using updatertest::UpdaterDownload;

namespace {

// Searches by objectName at any depth below the root item. Null means the scene has no root or
// holds no item of that name.
QQuickItem* item(const DownloadDialog& dialog, const char* name)
{
    QQuickItem* root = dialog.view()->rootObject();
    return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
}

} // namespace

// A downloader that fails while it is made shows the failed page, with Close;
// the failure came before the dialog's connections, so no failure signal.
TEST_F(UpdaterDownload, WindowShowsAFailureFromTheStartAndCloseEndsIt)
{
    // Checksum and signature are well formed, so the plain http address alone causes the failure.
    DownloadDialog dialog(
        QStringLiteral("1.6.0"), QStringLiteral("http://127.0.0.1/p.zip"), kValidHash, sign("bytes"));
    QSignalSpy failed(&dialog, &DownloadDialog::downloadFailed);
    QSignalSpy finished(&dialog, &DownloadDialog::finished);
    dialog.show();
    dialog.raise();
    dialog.activate();
    ASSERT_NE(dialog.view()->rootObject(), nullptr);
    EXPECT_EQ(dialog.view()->size(), QSize(460, 300));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(dialog.view()->minimumSize(), dialog.view()->maximumSize());
    EXPECT_EQ(dialog.view()->title(), QStringLiteral("Ortivex Update"));
    EXPECT_EQ(item(dialog, "titleText")->property("text").toString(), QStringLiteral("Installation Failed"));
    QQuickItem* button = item(dialog, "cancelCloseButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("label").toString(), QStringLiteral("Close"));
    EXPECT_FALSE(item(dialog, "openAppButton")->isVisible());
    // Emits the QML signal directly, so no mouse event or exposed window is needed.
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(failed.count(), 0);

    dialog.view()->hide(); // the window's own close control
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(UpdaterDownload, WindowFollowsAnInstallToTheEnd)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    DownloadDialog dialog(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
    QSignalSpy complete(&dialog, &DownloadDialog::downloadComplete);
    QSignalSpy progress(&dialog, &DownloadDialog::progressChanged);
    dialog.show();
    // The event loop has not run since construction, so the download cannot have ended yet and the
    // button still offers Cancel.
    EXPECT_EQ(item(dialog, "cancelCloseButton")->property("label").toString(), QStringLiteral("Cancel"));
    ASSERT_TRUE(complete.wait(30000)) << dialog.downloader()->status().toStdString();
    EXPECT_GT(progress.count(), 0);
    // The first argument of progressChanged is the percentage.
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_EQ(
        item(dialog, "titleText")->property("text").toString(), QStringLiteral("Installation Complete"));
    EXPECT_TRUE(item(dialog, "openAppButton")->isVisible());
    EXPECT_TRUE(item(dialog, "openFolderButton")->isVisible());
    EXPECT_EQ(item(dialog, "cancelCloseButton")->property("label").toString(), QStringLiteral("Close"));
    EXPECT_FALSE(item(dialog, "percentText")->isVisible());
}

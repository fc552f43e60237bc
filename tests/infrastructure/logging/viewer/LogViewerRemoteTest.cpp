#include "infrastructure/logging/viewer/LogViewerController.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "ViewerLogFixture.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "scene/Lang.h"
#include "support/QuickItemSearch.h"
#include "support/SealedLogFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using infrastructure::logging::ClientLogAdminService;
using infrastructure::logging::viewer::LogViewerController;
using testbackend::TestBackend;
using viewerfixture::recordLine;

namespace {

QStringList idsOf(const QVariantList& list, const char* key)
{
    QStringList ids;
    for (const QVariant& entry : list)
        ids << entry.toMap().value(key).toString();
    return ids;
}

} // namespace

/// The local backend with an administrator, the log key pair and sealed
/// uploads of two devices; the controller browses it on 127.0.0.1.
class LogViewerRemoteTest : public testing::Test {
protected:
    TestBackend backend;
    QString token;
    bool admin = true;
    QTemporaryDir dir;
    QPointer<ClientLogAdminService> service;
    std::unique_ptr<LogViewerController> viewer;

    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        const QString adminId
            = backend.addUser(QStringLiteral("admin@viewer.test"), QStringLiteral("pw-admin"));
        backend.seedRows(QStringLiteral("platform_admins"), QJsonArray {QJsonObject {{"user_id", adminId}}});
        backend.seedRows(QStringLiteral("log_private_keys"),
            QJsonArray {
                QJsonObject {{"private_key", QString::fromLatin1(testsupport::kTestLogSecretKeyHex)}}});
        token = QString::fromLatin1(backend.issueAccessToken(adminId));

        const QByteArray dayOne = recordLine("2024-03-01T08:00:00Z", "session_start", ",\"version\":\"2.1\"")
            + recordLine("2024-03-01T08:00:01Z", "vtk_error", ",\"text\":\"remote\"");
        const QByteArray dayTwo = recordLine("2024-03-02T08:00:00Z", "session_start", ",\"version\":\"2.2\"");
        putLog("dev-a/2024-03-01/app_20240301T080000_0a1b2c3d.enc", sealed(dayOne));
        putLog("dev-a/2024-03-02/app_20240302T080000_0a1b2c3d.enc", sealed(dayTwo));
        putLog("dev-a/2024-03-02/app_20240302T090000_0a1b2c3d.enc", sealed(dayTwo));
        putLog("dev-a/2024-03-02/app_20240302T090000_0a1b2c3d.enc.part", QByteArray("partial upload"));
        // Uploaded without a signed-in user (as older versions did, or anyone with the key).
        putLog("dev-a/2024-02-28/app_20240228T080000_0a1b2c3d.enc", sealed(dayTwo), QString());
        putLog("dev b/2024-03-01/app.enc", sealed(dayOne)); // a folder name with a space
        putLog("stray.enc", QByteArray("not in a device folder"));

        ClientLogAdminService::Config config;
        config.baseUrl = backend.baseUrl();
        config.apiKey = backend.anonKey();
        config.accessTokenProvider = [this] { return token; };
        service = new ClientLogAdminService(std::move(config));
        viewer = std::make_unique<LogViewerController>(service.data(), [this] { return admin; });
    }
    void TearDown() override
    {
        viewer.reset();
        delete service.data();
    }

    QByteArray sealed(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("tmp.enc"));
        EXPECT_TRUE(testsupport::writeSealedLogFile(path, text.toStdString()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    /// An object uploaded by the device's signed-in user, unless `owner` says another.
    void putLog(
        const QString& path, const QByteArray& bytes, const QString& owner = QStringLiteral("device-user"))
    {
        backend.putObject(QStringLiteral("client-logs"), path, bytes, "application/octet-stream", owner);
    }
    QVariantMap device(int i) const { return viewer->devices().value(i).toMap(); }
};

TEST_F(LogViewerRemoteTest, BrowsesDevicesDatesAndFilesThenLoadsADay)
{
    viewer->refreshDevices();
    EXPECT_TRUE(viewer->remoteBusy());
    EXPECT_EQ(viewer->remoteStatus(), Lang::tr("lv_remote_listing"));
    // The device entry learns its dates and the newest date's file count.
    QTRY_VERIFY_WITH_TIMEOUT(device(0).value("files", -1).toInt() >= 0, 5000);
    EXPECT_FALSE(viewer->remoteBusy());
    EXPECT_EQ(idsOf(viewer->devices(), "id"), QStringList {"dev-a"});
    EXPECT_EQ(device(0).value("dates").toInt(), 3);
    EXPECT_EQ(device(0).value("lastDate").toString(), QStringLiteral("2024-03-02"));
    EXPECT_EQ(device(0).value("files").toInt(), 2);

    viewer->selectDevice(QStringLiteral("dev-a"));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->dates().size(), 3, 5000);
    EXPECT_EQ(idsOf(viewer->dates(), "date"), (QStringList {"2024-03-02", "2024-03-01", "2024-02-28"}));
    EXPECT_EQ(viewer->remoteStatus(), Lang::tr("lv_remote_dates").arg(3));

    viewer->selectDate(QStringLiteral("2024-03-02"));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->files().size(), 2, 5000);
    // The ".part" leftover is not a loadable file.
    for (const QString& path : idsOf(viewer->files(), "path"))
        EXPECT_TRUE(path.endsWith(QStringLiteral(".enc"))) << path.toStdString();

    viewer->selectDate(QStringLiteral("2024-03-01"));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->files().size(), 1, 5000);
    std::vector<QByteArray> wiped;
    viewer->wipeObserverForTesting = [&](const QByteArray& bytes) { wiped.push_back(bytes); };
    viewer->loadRemoteDate();
    EXPECT_TRUE(viewer->busy());
    EXPECT_TRUE(viewer->remoteBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->busy(), 5000);
    EXPECT_FALSE(viewer->remoteBusy());
    EXPECT_EQ(viewer->recordCount(), 2);
    EXPECT_EQ(viewer->status(), Lang::tr("lv_status_loaded").arg(2).arg(1).arg(1));
    EXPECT_EQ(viewer->currentSession(), 0);
    ASSERT_EQ(wiped.size(), 1u);
    EXPECT_EQ(wiped[0].count('\0'), wiped[0].size());
}

TEST_F(LogViewerRemoteTest, AFileNotUploadedByASignedInUserIsMarked)
{
    viewer->selectDevice(QStringLiteral("dev-a"));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->dates().size(), 3, 5000);
    viewer->selectDate(QStringLiteral("2024-02-28"));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->files().size(), 1, 5000);
    viewer->loadRemoteDate();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->busy(), 5000);
    EXPECT_EQ(viewer->recordCount(), 1); // shown, but marked
    EXPECT_TRUE(viewer->status().endsWith(
        Lang::tr("lv_status_foreign")
            .arg(1)
            .arg(QStringLiteral("dev-a/2024-02-28/app_20240228T080000_0a1b2c3d.enc"))))
        << viewer->status().toStdString();
}

TEST_F(LogViewerRemoteTest, TheBrowsingStatusFollowsALanguageChange)
{
    QString language = QStringLiteral("en");
    Lang::setLanguageSource([&language] { return language; });
    viewer->setLanguage(language);
    viewer->refreshDevices();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->remoteBusy(), 5000);
    EXPECT_EQ(viewer->remoteStatus(), Lang::tr("en", "lv_remote_devices").arg(1));

    QSignalSpy changed(viewer.get(), &LogViewerController::remoteChanged);
    language = QStringLiteral("tr");
    viewer->setLanguage(language);
    EXPECT_GE(changed.count(), 1) << "the panel is told to read the status again";
    EXPECT_EQ(viewer->remoteStatus(), Lang::tr("tr", "lv_remote_devices").arg(1))
        << "the count line stayed in the language it was made in";
    Lang::setLanguageSource({});
}

TEST_F(LogViewerRemoteTest, RightsAndInvalidInputAreRefusedQuietly)
{
    admin = false;
    EXPECT_FALSE(viewer->remoteAvailable());
    viewer->refreshDevices();
    EXPECT_EQ(viewer->remoteStatus(), Lang::tr("st_accountpanel_logs_err_not_admin"));
    EXPECT_FALSE(viewer->remoteBusy());
    viewer->selectDevice(QStringLiteral("dev-a"));
    EXPECT_TRUE(viewer->remoteDevice().isEmpty());

    admin = true;
    backend.clearRequests();
    viewer->selectDevice(QStringLiteral("../etc"));
    viewer->loadRemoteFiles({QStringLiteral("dev-a/2024-03-02/x.enc.part"), QStringLiteral("../x.enc")});
    viewer->loadRemoteDate(); // no files listed
    EXPECT_FALSE(viewer->busy());
    EXPECT_FALSE(viewer->remoteBusy());
    EXPECT_TRUE(viewer->remoteDevice().isEmpty());
    QTest::qWait(50);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(LogViewerRemoteTest, FailedFetchKeepsTheRecordsAndClearAllAbortsTheListing)
{
    ASSERT_TRUE(viewerfixture::writeFile(
        dir.filePath("local.jsonl"), recordLine("2024-03-05T08:00:00Z", "app_launch")));
    viewer->loadLocalFiles({dir.filePath("local.jsonl")});
    ASSERT_EQ(viewer->recordCount(), 1);

    token.clear(); // signed out meanwhile
    viewer->loadRemoteFiles({QStringLiteral("dev-a/2024-03-01/app_20240301T080000_0a1b2c3d.enc")});
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->busy(), 5000);
    EXPECT_EQ(viewer->status(), Lang::tr("st_accountpanel_logs_err_not_signed_in"));
    EXPECT_EQ(viewer->recordCount(), 1);

    token = QString::fromLatin1("x");
    viewer->refreshDevices();
    ASSERT_TRUE(viewer->remoteBusy());
    QSignalSpy remote(viewer.get(), &LogViewerController::remoteChanged);
    // A listener of the end of the listing (a view making delegates) already
    // finds the lists as empty as the store.
    ASSERT_EQ(viewer->recordsModel()->rowCount() + viewer->flowModel()->rowCount(), 2);
    int rowsHeard = -1;
    QObject::connect(viewer.get(), &LogViewerController::remoteChanged, viewer.get(),
        [&] { rowsHeard = viewer->recordsModel()->rowCount() + viewer->flowModel()->rowCount(); });
    viewer->clearAll();
    EXPECT_FALSE(viewer->remoteBusy());
    EXPECT_EQ(remote.count(), 1);
    EXPECT_EQ(rowsHeard, 0);
    QTest::qWait(100);
    EXPECT_TRUE(viewer->devices().isEmpty());
}

TEST_F(LogViewerRemoteTest, SealedLocalFilesDecryptForAnAdministratorAndClosingWipes)
{
    const QString sealedPath = dir.filePath("app_local.enc");
    ASSERT_TRUE(viewerfixture::writeFile(sealedPath,
        sealed(recordLine("2024-03-03T08:00:00Z", "session_start")
            + recordLine("2024-03-03T08:00:02Z", "vtk_error"))));
    ASSERT_TRUE(viewerfixture::writeFile(
        dir.filePath("plain.jsonl"), recordLine("2024-03-03T07:00:00Z", "app_launch")));

    viewer->loadLocalFiles({dir.filePath("plain.jsonl"), sealedPath});
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->busy(), 5000);
    EXPECT_EQ(viewer->recordCount(), 3);
    EXPECT_EQ(viewer->store().sources.size(), 2u);

    // A window closed while its fetch runs aborts it and leaves nothing behind.
    auto* window = new LogViewerWindow(
        service.data(), [this] { return admin; }, nullptr, Lang::translationsAsVariantMap(), nullptr);
    service.data()->setParent(window);
    LogViewerController* controller = window->controller();
    std::vector<QByteArray> wiped;
    controller->wipeObserverForTesting = [&](const QByteArray& bytes) { wiped.push_back(bytes); };
    std::vector<QString> wipedTexts;
    controller->textWipeObserverForTesting = [&](const QString& text) { wipedTexts.push_back(text); };
    controller->loadLocalFiles({dir.filePath("plain.jsonl"), sealedPath});
    ASSERT_TRUE(controller->busy());
    QPointer<LogViewerWindow> guard(window);
    viewer.reset(); // the first controller goes before the service does
    window->close();
    EXPECT_EQ(controller->recordCount(), 0);
    EXPECT_FALSE(controller->busy());
    ASSERT_FALSE(wiped.empty());
    for (const QByteArray& bytes : wiped)
        EXPECT_EQ(bytes.count('\0'), bytes.size());
    // The aborted run still shows the plain file; closing wipes its record's
    // raw line, search text, time stamp and event too.
    ASSERT_EQ(wipedTexts.size(), 4u);
    for (const QString& text : wipedTexts)
        EXPECT_EQ(text.count(QChar(0)), text.size());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
    EXPECT_TRUE(service.isNull()); // the window owned it
}

TEST_F(LogViewerRemoteTest, TheWindowsRemotePanelListsAndLoads)
{
    viewer.reset(); // the window's own controller is the service's only listener
    auto* window = new LogViewerWindow(
        service.data(), [this] { return admin; }, nullptr, Lang::translationsAsVariantMap(), nullptr);
    QPointer<LogViewerWindow> guard(window);
    window->show();
    QQuickItem* root = window->quickWidget()->rootObject();
    ASSERT_NE(root, nullptr);
    const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QLatin1String(name)); };
    QQuickItem* remoteButton = find("lvEmptyRemoteButton");
    ASSERT_NE(remoteButton, nullptr);
    ASSERT_TRUE(remoteButton->isVisible());
    QMetaObject::invokeMethod(remoteButton, "clicked");
    EXPECT_TRUE(find("lvRemotePanel")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(find("lvDeviceList")->property("count").toInt(), 1, 5000);

    LogViewerController* controller = window->controller();
    controller->selectDevice(QStringLiteral("dev-a"));
    QTRY_COMPARE_WITH_TIMEOUT(find("lvDateList")->property("count").toInt(), 3, 5000);
    controller->selectDate(QStringLiteral("2024-03-02"));
    QTRY_COMPARE_WITH_TIMEOUT(find("lvFileList")->property("count").toInt(), 2, 5000);
    QQuickItem* loadAll = find("lvRemoteLoadAllButton");
    ASSERT_TRUE(loadAll->isEnabled());
    QMetaObject::invokeMethod(loadAll, "clicked");
    QTRY_COMPARE_WITH_TIMEOUT(controller->recordCount(), 2, 5000);
    EXPECT_EQ(controller->store().sources.size(), 2u);
    QTRY_VERIFY_WITH_TIMEOUT(!find("lvEmptyTitle")->isVisible(), 2000);

    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}

TEST_F(LogViewerRemoteTest, AListingThatArrivesDuringAClickDoesNotSwallowIt)
{
    viewer.reset();
    auto* window = new LogViewerWindow(
        service.data(), [this] { return admin; }, nullptr, Lang::translationsAsVariantMap(), nullptr);
    QPointer<LogViewerWindow> guard(window);
    window->resize(1200, 800);
    window->show();
    QQuickWidget* quick = window->quickWidget();
    QQuickItem* root = quick->rootObject();
    ASSERT_NE(root, nullptr);
    const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QLatin1String(name)); };
    const auto centreOf = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QMetaObject::invokeMethod(find("lvEmptyRemoteButton"), "clicked");
    LogViewerController* controller = window->controller();
    QTRY_VERIFY_WITH_TIMEOUT(controller->devices().value(0).toMap().value("files", -1).toInt() >= 0, 5000);
    QTest::qWait(100);

    // The device list is answered again while the button is down on its row.
    QQuickItem* deviceRow = testsupport::findQuickItem(root, QStringLiteral("lvDeviceRow"));
    ASSERT_NE(deviceRow, nullptr);
    const QPoint onDevice = centreOf(deviceRow);
    QTest::mousePress(quick, Qt::LeftButton, {}, onDevice);
    Q_EMIT service->browsed(QString(),
        QVariantList {QVariantMap {{"name", "dev-a"}, {"isFolder", true}, {"size", 0}}});
    QTest::mouseRelease(quick, Qt::LeftButton, {}, onDevice);
    EXPECT_EQ(controller->remoteDevice(), QStringLiteral("dev-a"));
    QTRY_COMPARE_WITH_TIMEOUT(find("lvDateList")->property("count").toInt(), 3, 5000);

    controller->selectDate(QStringLiteral("2024-03-02"));
    QTRY_COMPARE_WITH_TIMEOUT(find("lvFileList")->property("count").toInt(), 2, 5000);
    QTest::qWait(200);
    // Another day's file count arrives while a file's box is held down.
    QQuickItem* fileRow = testsupport::findQuickItem(root, QStringLiteral("lvFileRow"));
    ASSERT_NE(fileRow, nullptr);
    const QPoint onFile = centreOf(fileRow);
    QTest::mousePress(quick, Qt::LeftButton, {}, onFile);
    Q_EMIT service->browsed(QStringLiteral("dev-a/2024-03-01/"),
        QVariantList {QVariantMap {{"name", "app_20240301T080000_0a1b2c3d.enc"}, {"isFolder", false}, {"size", 10}}});
    QTest::mouseRelease(quick, Qt::LeftButton, {}, onFile);
    EXPECT_TRUE(fileRow->property("checked").toBool());
    EXPECT_EQ(find("lvRemotePanel")->property("pickedCount").toInt(), 1);
    EXPECT_TRUE(find("lvRemoteLoadSelectedButton")->isEnabled());

    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}

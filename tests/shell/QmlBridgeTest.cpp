#include "shell/QmlBridge.h"
#include "ClinicSchema.h"
#include "TestBackend.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/LogAdminCodes.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"
#include "shell/QmlUpdateService.h"
#include "support/ReleaseRows.h"
#include "support/RecordingLogger.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using infrastructure::logging::ClientLogAdminService;

namespace {

class RecordingAuthManager : public AuthManager {
public:
    void restoreSession() override { }
    void login(const std::string& email, const std::string& password) override
    {
        logins.emplace_back(email, password);
    }
    void logout() override { ++logouts; }

    std::vector<std::pair<std::string, std::string>> logins;
    int logouts = 0;
};

QStringList signalNames(const std::vector<std::unique_ptr<QSignalSpy>>& spies)
{
    QStringList names;
    for (const auto& spy : spies)
        for (qsizetype i = 0; i < spy->count(); ++i)
            names << QString::fromLatin1(spy->signal());
    return names;
}

/// Signs `bridge` in and makes the user a platform administrator.
void becomeAdmin(QmlBridge& bridge)
{
    bridge.handleLoginSucceeded(QStringLiteral("admin@clinic.invalid"));
    Q_EMIT bridge.logAdminService()->adminChecked(true);
    ASSERT_TRUE(bridge.platformAdmin());
}

ClientLogAdminService::Result failure(const QString& code, const QString& detail)
{
    ClientLogAdminService::Result result;
    result.code = code;
    result.detail = detail;
    return result;
}

} // namespace

TEST(QmlBridgeState, WorkspaceAndStep)
{
    QmlBridge bridge;
    QSignalSpy step(&bridge, &QmlBridge::currentStepChanged);
    QSignalSpy workspace(&bridge, &QmlBridge::currentWorkspaceChanged);
    QSignalSpy loaded(&bridge, &QmlBridge::workspaceLoaded);

    bridge.prevStep();
    EXPECT_EQ(step.count(), 0);
    bridge.nextStep();
    bridge.nextStep();
    EXPECT_EQ(step.last().at(0).toInt(), 2);
    bridge.setCurrentStep(2);
    EXPECT_EQ(step.count(), 2);

    bridge.loadWorkspace(QStringLiteral("AFO"));
    bridge.nextStep();
    bridge.loadWorkspace(QStringLiteral("AFO"));
    EXPECT_EQ(workspace.count(), 2);
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(bridge.currentStep(), 0);
    EXPECT_EQ(step.last().at(0).toInt(), 0);

    QSignalSpy active(&bridge, &QmlBridge::workspaceActiveChanged);
    bridge.setWorkspaceActive(true);
    bridge.setWorkspaceActive(true);
    EXPECT_EQ(active.count(), 1);

    QSignalSpy requested(&bridge, &QmlBridge::widgetWorkspaceRequested);
    QMetaObject::invokeMethod(&bridge, "openWidgetWorkspace", Q_ARG(QString, "AFO"), Q_ARG(QString, "p1"));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.first(), (QVariantList {"AFO", "p1", ""}));
}

TEST(QmlBridgeState, PreferencesAreMirroredUnderTheirNames)
{
    QmlBridge bridge;
    QSignalSpy accent(&bridge, &QmlBridge::accentColorChanged);
    EXPECT_TRUE(bridge.setProperty("accentColor", QStringLiteral("teal")));
    EXPECT_EQ(bridge.property("accentColor").toString(), "teal");
    ASSERT_EQ(accent.count(), 1);
    EXPECT_EQ(accent.first().at(0).toString(), "teal");
    bridge.setProperty("accentColor", QStringLiteral("blue"));
    // Read-only: start-up sets the applied scale.
    EXPECT_FALSE(
        bridge.metaObject()->property(bridge.metaObject()->indexOfProperty("uiScaleApplied")).isWritable());
}

TEST(QmlBridgeDesktop, UrlsFoldersAndRestart)
{
    testsupport::ScopedDialogProvider dialogs;
    QmlBridge bridge;
    for (const char* url :
        {"https://example.invalid/a", "http://example.invalid/b", "HTTPS://example.invalid/c",
            "file:///etc/passwd", "javascript:alert(1)", " https://example.invalid/d"})
        bridge.openExternalUrl(QString::fromLatin1(url));
    EXPECT_EQ(dialogs->openedUrls,
        (std::vector<QString> {"https://example.invalid/a", "http://example.invalid/b"}));

    QSignalSpy errors(&bridge, &QmlBridge::errorOccurred);
    bridge.openFolder(QString());
    EXPECT_EQ(dialogs->openedUrls.size(), 2u);
    dialogs->openUrlResult = false;
    bridge.openFolder(QStringLiteral("/no/such/folder"));
    EXPECT_EQ(dialogs->openedUrls.back(), QUrl::fromLocalFile("/no/such/folder").toString());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(0).toString(),
        Lang::tr("dlg_bridge_log_folder_open_failed").arg("/no/such/folder"));

    EXPECT_TRUE(bridge.pickDirectory(QString(), QString()).isEmpty());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("dlg_bridge_pick_folder"));
    EXPECT_EQ(dialogs->asked[0].folder, QDir::homePath());

    // A chosen logo becomes the preference; cancelling keeps it.
    dialogs->fileAnswers.push_back(QStringLiteral("/clinic/logo.png"));
    bridge.pickClinicLogo();
    EXPECT_EQ(bridge.clinicLogoPath(), "/clinic/logo.png");
    bridge.pickClinicLogo();
    EXPECT_EQ(dialogs->asked.back().folder, "/clinic");
    EXPECT_EQ(dialogs->asked.back().caption, Lang::tr("dlg_bridge_pick_clinic_logo"));
    EXPECT_EQ(bridge.clinicLogoPath(), "/clinic/logo.png");
    bridge.clearClinicLogo();
    EXPECT_TRUE(bridge.clinicLogoPath().isEmpty());

    qputenv("QT_SCALE_FACTOR", "1.25");
    dialogs->startResult = false;
    bridge.restartApplication();
    EXPECT_EQ(dialogs->quitRequests, 0);
    dialogs->startResult = true;
    bridge.restartApplication();
    qunsetenv("QT_SCALE_FACTOR");
    ASSERT_EQ(dialogs->started.size(), 2u);
    const auto& restart = dialogs->started.back();
    EXPECT_EQ(restart.program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(restart.arguments, QCoreApplication::arguments().mid(1));
    EXPECT_EQ(restart.workingDirectory, QDir::currentPath());
    EXPECT_FALSE(restart.environment.isEmpty());
    for (const QString& entry : restart.environment)
        EXPECT_FALSE(entry.startsWith("QT_SCALE_FACTOR=")) << entry.toStdString();
    EXPECT_EQ(dialogs->quitRequests, 1);
}

TEST(QmlBridgeSession, LoginRefusals)
{
    testsupport::TrustTestReleaseKey trust;
    testbackend::TestBackend backend;
    testsupport::startWithReleases(backend);
    QmlBridge bridge;
    bridge.setBackendConfig(SupabaseConfig(QString(), backend.anonKey()));
    EXPECT_FALSE(bridge.backendConfigured()) << "the sign-in page says that no clinic server is configured";
    bridge.setBackendConfig(SupabaseConfig(backend.baseUrl(), backend.anonKey()));
    EXPECT_TRUE(bridge.backendConfigured());
    QSignalSpy failed(&bridge, &QmlBridge::loginFailed);

    bridge.login(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(failed.last().at(0).toString(), "Authentication manager not initialized");

    RecordingAuthManager auth;
    bridge.setAuthManager(&auth);
    struct Case {
        const char* user;
        const char* password;
        const char* error; ///< null when passed on
    };
    const Case cases[] = {
        {"", "", "error_enter_username"},
        {"", "secret", "error_enter_username"},
        {"doc@clinic.invalid", "", "error_enter_password"},
        {" ", " ", nullptr},
    };
    for (const Case& c : cases) {
        const qsizetype before = failed.count();
        bridge.login(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        if (c.error)
            EXPECT_EQ(failed.last().at(0).toString(), Lang::tr(c.error)) << c.user << "/" << c.password;
        else
            EXPECT_EQ(failed.count(), before);
    }
    ASSERT_EQ(auth.logins.size(), 1u);
    EXPECT_EQ(auth.logins[0], (std::pair<std::string, std::string> {" ", " "}));
    // Every attempt past the gate asked the server once (asynchronously).
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return backend.requests().size() == 5; }, 10000));

    // A newer release with a package blocks sign-in without asking again.
    testsupport::serveReleaseRows(backend,
        "[" + testsupport::releaseRow("1.6.0", "https://downloads.invalid/p.dmg", testsupport::goodHash()) + "]");
    bridge.startVersionGateCheck();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return bridge.versionGateBlocked(); }, 10000));
    testsupport::RecordingLogger log;
    const qsizetype requests = backend.requests().size();
    const qsizetype before = failed.count();
    bridge.login(QStringLiteral("doc@clinic.invalid"), QStringLiteral("secret"));
    EXPECT_EQ(failed.count(), before + 1);
    EXPECT_EQ(failed.last().at(0).toString(), Lang::tr("version_gate_login_blocked"));
    EXPECT_EQ(auth.logins.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requests().size(), requests);
    const auto blocked = log.named("login_blocked_old_version");
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(
        blocked[0].fields, (std::map<std::string, std::string> {{"current", "1.5.1"}, {"server", "1.6.0"}}));
}

TEST(QmlBridgeSession, SignInResultsAndRestoreFlag)
{
    QmlBridge bridge;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::sessionRestorePendingChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::currentUserChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::isAuthenticatedChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::loginSucceeded));
    EXPECT_TRUE(bridge.sessionRestorePending());
    bridge.handleLoginSucceeded(QStringLiteral("doc"));
    EXPECT_EQ(signalNames(spies).size(), 4);
    EXPECT_FALSE(bridge.sessionRestorePending());
    EXPECT_TRUE(bridge.isAuthenticated());
    EXPECT_EQ(bridge.currentUser(), "doc");

    // The restore already finished: no second restore signal.
    bridge.handleLoginSucceeded(QStringLiteral("doc2"));
    EXPECT_EQ(spies[0]->count(), 1);

    QSignalSpy failed(&bridge, &QmlBridge::loginFailed);
    bridge.handleLoginFailed(QStringLiteral("Invalid login credentials"));
    EXPECT_FALSE(bridge.isAuthenticated());
    EXPECT_EQ(bridge.currentUser(), "doc2");
    EXPECT_EQ(failed.first().at(0).toString(), "Invalid login credentials");
}

TEST(QmlBridgeSession, LogoutTellsTheProgramAndClearsState)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    QStringList userWhenPublished;
    QmlBridge bridge;
    bus->subscribe<LogoutRequestedEvent>(
        [&](LogoutRequestedEvent&) { userWhenPublished << bridge.currentUser(); });
    RecordingAuthManager auth;
    bridge.setAuthManager(&auth);
    bridge.handleLoginSucceeded(QStringLiteral("doc"));
    bridge.loadWorkspace(QStringLiteral("Insoles"));
    bridge.nextStep();
    bridge.saveSettings();
    EXPECT_EQ(QSettings().value("user/lastUser").toString(), "doc");

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::currentUserChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::currentWorkspaceChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::isAuthenticatedChanged));
    spies.push_back(std::make_unique<QSignalSpy>(&bridge, &QmlBridge::currentStepChanged));
    bridge.logout();
    bridge.logout();
    EXPECT_EQ(signalNames(spies).size(), 8);
    // Heard before the bridge clears its own state.
    EXPECT_EQ(userWhenPublished, (QStringList {"doc", ""}));
    EXPECT_EQ(auth.logouts, 2);
    EXPECT_FALSE(bridge.isAuthenticated());
    EXPECT_TRUE(bridge.currentWorkspace().isEmpty());
    EXPECT_EQ(bridge.currentStep(), 0);
    EXPECT_FALSE(QSettings().contains("user/lastUser"));
    EXPECT_FALSE(QSettings().contains("workspace/last"));
    EventBus::SetInstance(nullptr);

    // Without manager and bus the local state is cleared all the same.
    QmlBridge alone;
    alone.handleLoginSucceeded(QStringLiteral("doc"));
    alone.logout();
    EXPECT_FALSE(alone.isAuthenticated());
}

TEST(QmlBridgeLogs, AdministratorFlagAndViewer)
{
    QmlBridge bridge;
    QSignalSpy admin(&bridge, &QmlBridge::platformAdminChanged);
    QSignalSpy errors(&bridge, &QmlBridge::errorOccurred);

    // Signed out: an administrator answer does not count.
    Q_EMIT bridge.logAdminService()->adminChecked(true);
    EXPECT_FALSE(bridge.platformAdmin());
    EXPECT_EQ(admin.count(), 0);

    bridge.openLogViewer();
    EXPECT_EQ(errors.last().at(0).toString(), Lang::tr("st_accountpanel_logs_err_not_admin"));
    EXPECT_EQ(bridge.logViewerWindow(), nullptr);

    becomeAdmin(bridge);
    bridge.openLogViewer();
    QPointer<LogViewerWindow> viewer = bridge.logViewerWindow();
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->service(), bridge.logAdminService());
    EXPECT_EQ(viewer->service()->parent(), viewer.data());
    bridge.openLogViewer();
    EXPECT_EQ(bridge.logViewerWindow(), viewer.data());

    // Losing the flag closes the viewer before the signal goes out.
    bool viewerOpenAtSignal = true;
    QObject::connect(&bridge, &QmlBridge::platformAdminChanged, [&](bool isAdmin) {
        if (!isAdmin)
            viewerOpenAtSignal = viewer && viewer->isVisible();
    });
    Q_EMIT bridge.logAdminService()->adminChecked(false);
    EXPECT_FALSE(viewerOpenAtSignal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());

    // A new sign-in while still flagged first drops the flag.
    becomeAdmin(bridge);
    admin.clear();
    bridge.handleLoginSucceeded(QStringLiteral("next@clinic.invalid"));
    ASSERT_GE(admin.count(), 1);
    EXPECT_FALSE(admin.first().at(0).toBool());
}

TEST(QmlBridgeLogs, DownloadRefusalsAndResultTexts)
{
    testsupport::ScopedDialogProvider dialogs;
    // A signed-in user on a local backend whose log key procedure hangs until
    // the run is aborted, so that the first run stays busy.
    testbackend::TestBackend backend;
    testbackend::installClinicSchema(backend);
    ASSERT_NE(backend.start(), 0);
    testbackend::Fault hang;
    hang.stall = true;
    backend.addFault("POST", QStringLiteral("/rest/v1/rpc/log_ozel_anahtari"), hang);
    backend.seedRows(QStringLiteral("platform_admins"), QJsonArray {QJsonObject {{"user_id", "u1"}}});
    UserManager users {nullptr};
    UserLoggedInEvent login {std::make_shared<User>("u1", "u1@clinic.invalid",
        backend.issueAccessToken("u1").toStdString(), "t", "Klinik", std::vector<std::string> {}, "")};
    users.handleUserLoggedIn(login);
    QmlBridge bridge;
    bridge.setBackendConfig(SupabaseConfig(backend.baseUrl(), backend.anonKey()));
    bridge.setUserManager(&users);
    QSignalSpy finished(&bridge, &QmlBridge::clientLogsFinished);
    ClientLogAdminService* service = bridge.logAdminService();

    // Busy wins over "not an administrator".
    QTemporaryDir busyFolder;
    ASSERT_TRUE(service->download({}, 7, busyFolder.path()));
    ASSERT_TRUE(service->isRunning());
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !backend.requestsTo("POST", "/rest/v1/rpc/log_ozel_anahtari").isEmpty(); }));
    bridge.downloadClientLogs({}, 7);
    EXPECT_EQ(
        finished.last(), (QVariantList {false, 0, QString(), Lang::tr("st_accountpanel_logs_err_busy")}));
    service->abort();
    EXPECT_EQ(finished.last(), (QVariantList {false, 0, busyFolder.path(), QString()})); // aborted: no text

    bridge.downloadClientLogs({}, 7);
    EXPECT_EQ(finished.last().at(3).toString(), Lang::tr("st_accountpanel_logs_err_not_admin"));

    becomeAdmin(bridge);
    bridge.downloadClientLogs({}, 7); // folder dialog cancelled
    EXPECT_EQ(finished.last(), (QVariantList {false, 0, QString(), QString()}));
    EXPECT_EQ(dialogs->asked.back().caption, Lang::tr("st_accountpanel_logs_pick_folder"));

    QTemporaryDir picked;
    dialogs->fileAnswers.push_back(picked.path());
    bridge.downloadClientLogs(QStringLiteral("device-1"), 30);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !service->isRunning(); }));
    const QStringList made = QDir(picked.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QRegularExpression("^ortivex-logs-\\d{8}T\\d{6}Z$").match(made[0]).hasMatch())
        << made[0].toStdString();
    EXPECT_EQ(finished.last().at(2).toString(), QDir(picked.path()).filePath(made[0]));

    ClientLogAdminService::Result partial;
    partial.ok = true;
    partial.decrypted = 5;
    partial.failed = 3;
    partial.folder = QStringLiteral("/logs");
    Q_EMIT service->finished(partial);
    EXPECT_EQ(
        finished.last(), (QVariantList {true, 5, "/logs", Lang::tr("st_accountpanel_logs_partial").arg(3)}));
    partial.failed = 0;
    Q_EMIT service->finished(partial);
    EXPECT_EQ(finished.last().at(3).toString(), QString());

    struct Case {
        QString code;
        QString detail;
        QString text;
    };
    const Case cases[] = {
        {logadmin::folder, "mkdir failed", Lang::tr("st_accountpanel_logs_err_folder").arg("mkdir failed")},
        {logadmin::sessionExpired, "x", Lang::tr("st_accountpanel_logs_err_session_expired")},
        {logadmin::badKey, "", Lang::tr("st_accountpanel_logs_err_bad_key")},
        {"Network", "", Lang::tr("st_accountpanel_logs_err_network").arg(QString())},
        {"something_else", "timeout", Lang::tr("st_accountpanel_logs_err_network").arg("timeout")},
        {logadmin::aborted, "x", QString()},
    };
    for (const Case& c : cases) {
        Q_EMIT service->finished(failure(c.code, c.detail));
        EXPECT_EQ(finished.last().at(3).toString(), c.text) << c.code.toStdString();
        EXPECT_FALSE(finished.last().at(0).toBool());
    }
}

TEST(QmlBridgeForwarding, UpdatesTrainingCasesAndPatients)
{
    QmlBridge bridge;
    EXPECT_EQ(bridge.getVersion(), "1.5.1");
    EXPECT_FALSE(bridge.hasTrainingCase(QStringLiteral("No such workspace")));
    EXPECT_EQ(bridge.downloadPageUrl(), bridge.updateService()->downloadPageUrl());

    QSignalSpy search(&bridge, &QmlBridge::patientSearchResults);
    QSignalSpy createFailed(&bridge, &QmlBridge::patientCreateFailed);
    bridge.searchPatients(QStringLiteral("ay"));
    bridge.createPatient(QStringLiteral("Ayşe"), QStringLiteral("10000000146"));
    EXPECT_EQ(search.count(), 1);
    ASSERT_EQ(createFailed.count(), 1);
    EXPECT_EQ(createFailed.first().at(0).toString(), Lang::tr("conn_error"));
}

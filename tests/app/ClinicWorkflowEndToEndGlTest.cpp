// A clinic's day in the running program, against the local test backend with
// the demo clinic: signing in on the login page, the welcome page that shows
// the clinic's patients, a first-time user's guided tour of a workspace, the
// owner reading this run's sealed event log, and an update installed from
// the local release server. The program is worked
// only through its own pages, with mouse and keyboard events; the backend
// runs as its own process on 127.0.0.1. A patient's cloud scans, their
// comparison and the follow-up report are in ClinicFollowUpEndToEndGlTest.cpp.
#include "support/BackendProcess.h"
#include "support/ClinicProgram.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ReleaseRows.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SealedLogFixture.h"
#include "support/UpdateSandbox.h"

#include "scene/Lang.h"
#include "shell/QmlUpdateService.h"
#include "tutorial/TutorialFlowLoader.h"
#include "tutorial/TutorialProgress.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::BackendProcess;
using testsupport::kHeadTour;
using testsupport::kHeadWorkspace;
using testsupport::kSeedFolder;
using testsupport::SignedOutProgram;
using testsupport::signInAndOpenFromItsCard;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

namespace {

/// The names of the patients the demo seed files give the clinic's registry.
QStringList seededPatientNames()
{
    QStringList names;
    for (const QString& path : BackendProcess::demoSeeds(kSeedFolder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray rows = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("tables"))
                                    .toObject()
                                    .value(QStringLiteral("patients"))
                                    .toArray();
        for (const QJsonValue& row : rows) {
            const QJsonObject patient = row.toObject();
            if (patient.contains(QStringLiteral("adi")))
                names << patient.value(QStringLiteral("adi")).toString() + u' '
                        + patient.value(QStringLiteral("soyadi")).toString();
        }
    }
    return names;
}

} // namespace

TEST(ClinicWorkflowEndToEnd, SignInShowsTheClinicAndItsPatients)
{
    SignedOutProgram run;
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    ASSERT_TRUE(run.program->started()) << "the program's window did not come up";
    ProgramFlow& flow = *run.flow;

    flow.step("sign-in-refused");
    // The 3D view for the first workspace is built behind the welcome page
    // under a busy card; on the sign-in page that card would take the
    // keyboard from the user, so it waits until the user is signed in.
    run.program->settle(1500);
    EXPECT_EQ(run.program->preparedViewport(), nullptr) << "the view was built while the sign-in page showed";
    ASSERT_TRUE(run.signIn(QStringLiteral("not-the-password"))) << "the login page's fields are not there";
    ASSERT_TRUE(run.program->waitUntil(
        [&] {
            const QQuickItem* error = flow.quickItem(QStringLiteral("loginErrorLine"));
            return error && !error->property("text").toString().isEmpty();
        },
        15000))
        << "a wrong password said nothing";
    flow.screenshot();
    EXPECT_EQ(flow.quickItem(QStringLiteral("patientDashboard")), nullptr)
        << "a wrong password let the user in";

    flow.step("sign-in");
    ASSERT_TRUE(run.signIn(run.backend.password()));

    flow.step("welcome");
    EXPECT_TRUE(run.program->waitForPreparedViewport()) << "the view was not built once signed in";
    const QStringList patients = seededPatientNames();
    ASSERT_FALSE(patients.isEmpty()) << "the demo seed holds no registry patients";
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("dashboardRow_0")) != nullptr; }, 30000))
        << "the welcome page does not list the clinic's patients";
    run.program->settle(500);
    flow.screenshot();
    const QString shown = flow.chromeTexts(QStringLiteral("patientDashboard")).join(u'\n');
    int listed = 0;
    for (const QString& name : patients)
        listed += shown.contains(name) ? 1 : 0;
    EXPECT_GE(listed, std::min<int>(3, int(patients.size()))) << "shown:\n" << shown.toStdString();
    flow.reportStalls();
}

namespace {

/// A port of 127.0.0.1 nobody listens on now (for the backend's HTTPS side,
/// whose address the release row must name before the backend starts).
quint16 freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

/// An update's world: the installed program as a sandbox bundle at 1.5.1
/// holding the updater's test build, the 1.6.0 package published on the
/// backend's HTTPS side with its release row (whose SHA-256 may be wrong),
/// and the environment the updater inherits from the program (the stand-in
/// process tools, the launch log, the test certificate, the phase record).
struct UpdateWorld {
    explicit UpdateWorld(bool tamperedDigest)
        : tlsPort(freeLoopbackPort())
    {
        // Both bundles hold the updater and its tools, as every release does.
        testsupport::writeFakeBundle(installedApp(), QStringLiteral("1.5.1"));
        testsupport::writeFakeBundle(path(QStringLiteral("stage/Ortivex.app")), QStringLiteral("1.6.0"));
        copied = addUpdater(installedApp()) && addUpdater(path(QStringLiteral("stage/Ortivex.app")));
        testsupport::writeStandInProcessTools(path(QStringLiteral("bin")));
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        const QString updater = installedApp() + QStringLiteral("/Contents/MacOS/OrtivexUpdater");

        zipped = testsupport::zipFolder(path(QStringLiteral("stage")), {QStringLiteral("Ortivex.app")},
            path(QStringLiteral("package.zip")));
        const QByteArray package = testsupport::readAll(path(QStringLiteral("package.zip")));
        const QString digest = testsupport::sha256Hex(tamperedDigest ? package + "x" : package);
        QJsonObject release = testsupport::signRelease({{"version_number", "1.6.0"},
            {"download_url_macos",
                QStringLiteral("https://127.0.0.1:%1/storage/v1/object/public/releases/Ortivex-1.6.0.zip")
                    .arg(tlsPort)},
            {"sha256_macos", digest}, {"signature_macos", testsupport::signPackage(package)}});
        release.insert(QStringLiteral("created_at"), QStringLiteral("2026-12-18T09:00:00Z"));
        const QJsonObject seed {{"tables", QJsonObject {{"app_versions", QJsonArray {release}}}},
            {"buckets",
                QJsonObject {{"releases",
                    QJsonObject {{"public", true},
                        {"objects",
                            QJsonObject {
                                {"Ortivex-1.6.0.zip", QString::fromLatin1(package.toBase64())}}}}}}}};
        testsupport::writeFileAt(seedFile(), QJsonDocument(seed).toJson());

        const QProcessEnvironment env
            = testsupport::updateSandboxEnvironment(root.path(), QProcessEnvironment::systemEnvironment());
        for (const char* name : {"PATH", "TMPDIR", "ORTIVEX_TEST_APP_PIDFILE", "ORTIVEX_TEST_LAUNCH_LOG",
                 "ORTIVEX_UPDATER_IDLE_FILE"})
            setEnv(name, env.value(QLatin1String(name)));
        setEnv("ORTIVEX_UPDATER_TEST_CA_FILE", kSeedFolder + QStringLiteral("/loopback-tls.crt"));
        setEnv("ORTIVEX_UPDATER_TEST_RECORD", path(QStringLiteral("phases.log")));
        QmlUpdateService::setUpdaterPathForTests(updater);
    }
    ~UpdateWorld()
    {
        QmlUpdateService::setUpdaterPathForTests({});
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

    static bool addUpdater(const QString& bundle)
    {
        const QString folder = bundle + QStringLiteral("/Contents/MacOS/");
        const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        return QFile::copy(
                   QStringLiteral(ORTIVEX_UPDATER_TEST_BINARY), folder + QStringLiteral("OrtivexUpdater"))
            && QFile::copy(
                QStringLiteral(ORTIVEX_UPDATER_TOOLS), folder + QStringLiteral("ortivex-update-tools"))
            && QFile::setPermissions(folder + QStringLiteral("OrtivexUpdater"), executable)
            && QFile::setPermissions(folder + QStringLiteral("ortivex-update-tools"), executable);
    }
    void setEnv(const char* name, const QString& value)
    {
        saved.emplace_back(QByteArray(name),
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toUtf8());
    }
    bool isValid() const { return root.isValid() && copied && zipped && tlsPort != 0; }
    QString path(const QString& relative) const { return root.filePath(relative); }
    QString installedApp() const { return path(QStringLiteral("Ortivex.app")); }
    QString seedFile() const { return path(QStringLiteral("release-seed.json")); }
    QStringList backendArguments() const { return {QStringLiteral("--tls-port"), QString::number(tlsPort)}; }
    /// The version the sandbox bundle's Info.plist gives, read as the program reads its own.
    QString installedVersion() const
    {
        return QmlUpdateService::installedVersionFrom(installedApp() + QStringLiteral("/Contents/Info.plist"));
    }
    QString status() const
    {
        return QString::fromUtf8(
            testsupport::readAll(
                path(QStringLiteral("tmp/ortivex-update-%1/ortivex_update.status").arg(getuid()))))
            .trimmed();
    }
    QString phases() const
    {
        return QString::fromUtf8(testsupport::readAll(path(QStringLiteral("phases.log"))));
    }
    QString launches() const
    {
        return QString::fromUtf8(testsupport::readAll(path(QStringLiteral("launches.log"))));
    }

    QTemporaryDir root;
    quint16 tlsPort = 0;
    bool copied = false;
    bool zipped = false;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
};

/// A newer release for this machine is a required update: the sign-in page
/// is covered by the version gate, which refuses the sign-in; its "Update
/// now" starts the updater and the program quits.
void startUpdateFromTheVersionGate(SignedOutProgram& run, UpdateWorld& world)
{
    ProgramFlow& flow = *run.flow;
    testsupport::ScriptedDialogProvider& dialogs = run.program->dialogs();
    dialogs.runStartedPrograms = true;

    flow.step("update-required");
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("versionGateUpdateNow")) != nullptr; }, 30000))
        << "the sign-in page does not say the release is required";
    run.program->settle(300);
    flow.screenshot();
    const QString gate = flow.chromeTexts(QStringLiteral("versionGate")).join(u'\n');
    EXPECT_FALSE(gate.isEmpty());

    flow.step("update-started");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("versionGateUpdateNow")));
    ASSERT_TRUE(run.program->waitUntil([&] { return dialogs.quitRequests > 0; }, 5000))
        << "the program did not quit after starting the updater";
    ASSERT_EQ(dialogs.started.size(), 1u);
    EXPECT_EQ(dialogs.started.front().program,
        world.installedApp() + QStringLiteral("/Contents/MacOS/OrtivexUpdater"));
    EXPECT_EQ(dialogs.started.front().arguments,
        (QStringList {QStringLiteral("--current"), QStringLiteral("1.5.1"), QStringLiteral("--pid"),
            QString::number(QCoreApplication::applicationPid())}));
    ASSERT_GT(dialogs.started.front().pid, 0) << "the updater did not start";
}

/// Waits (the program's event loop turning) until `done` holds; the updater
/// runs in its own process and the backend in another.
bool waitFor(SignedOutProgram& run, const std::function<bool()>& done, int timeoutMs)
{
    return run.program->waitUntil(done, timeoutMs);
}

void endProcess(qint64 pid)
{
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

/// The update's world, the backend serving its release and the program on
/// its sign-in page.
struct UpdateRun {
    explicit UpdateRun(bool tamperedDigest)
        : trust()
        , world(tamperedDigest)
        , run({world.seedFile()}, world.backendArguments())
    {
    }
    /// Checks the set-up, then starts the update as the user does.
    void startUpdate()
    {
        ASSERT_TRUE(world.isValid());
        ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
        ASSERT_TRUE(run.program->started());
        startUpdateFromTheVersionGate(run, world);
    }
    testsupport::TrustTestReleaseKey trust; // before the program starts its checks
    UpdateWorld world;
    SignedOutProgram run;
};

} // namespace

TEST(ClinicWorkflowEndToEndUpdate, TheVerifiedReleaseIsInstalledAndStarted)
{
    UpdateRun update(false);
    update.startUpdate();
    if (testing::Test::HasFatalFailure())
        return;
    UpdateWorld& world = update.world;
    SignedOutProgram& run = update.run;

    run.flow->step("update-installed");
    const qint64 updater = run.program->dialogs().started.front().pid;
    EXPECT_TRUE(waitFor(
        run, [&] { return !world.status().isEmpty(); }, 120000))
        << "the swap never finished; phases:\n"
        << world.phases().toStdString();
    EXPECT_EQ(world.status(), QStringLiteral("ok"));
    EXPECT_EQ(world.installedVersion(), QStringLiteral("1.6.0"));
    EXPECT_TRUE(waitFor(
        run, [&] { return world.launches() == QStringLiteral("1.6.0\n"); }, 20000))
        << "the new bundle's program was not started: " << world.launches().toStdString();
    EXPECT_TRUE(world.phases().startsWith(QStringLiteral("available 1.6.0\n")))
        << world.phases().toStdString();
    // The updater closes itself a little after it is done.
    EXPECT_TRUE(waitFor(
        run, [&] { return ::kill(static_cast<pid_t>(updater), 0) != 0; }, 20000));
    endProcess(updater);
    run.flow->reportStalls();
}

// A required update the user cannot make now: the version gate's Quit ends
// the program (and starts nothing), so it can be started again later.
TEST(ClinicWorkflowEndToEndUpdate, TheVersionGatesQuitEndsTheProgram)
{
    UpdateRun update(false);
    ASSERT_TRUE(update.world.isValid());
    ASSERT_TRUE(update.run.backend.isValid()) << update.run.backend.output().toStdString();
    ASSERT_TRUE(update.run.program->started());
    SignedOutProgram& run = update.run;
    testsupport::ScriptedDialogProvider& dialogs = run.program->dialogs();

    run.flow->step("update-required-quit");
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return run.flow->quickItem(QStringLiteral("versionGateQuit")) != nullptr; }, 30000))
        << "the sign-in page does not say the release is required";
    run.program->settle(300);
    ASSERT_TRUE(run.flow->pressChrome(QStringLiteral("versionGateQuit")));
    EXPECT_TRUE(run.program->waitUntil([&] { return dialogs.quitRequests > 0; }, 5000))
        << "Quit did not end the program";
    EXPECT_TRUE(dialogs.started.empty()) << "Quit started the updater";
    EXPECT_EQ(update.world.installedVersion(), QStringLiteral("1.5.1"));
    // Not torn down young: a program ended within about a second of showing
    // its sign-in page (pressing nothing at all) leaves a Qt Quick animation
    // registered with the process's animation timer, and the next program
    // started in the same process crashes in it (QUnifiedTimer). ctest runs
    // each test in a process of its own; this keeps a run of the whole binary
    // sound too.
    run.program->settle(3000);
    run.flow->reportStalls();
}

TEST(ClinicWorkflowEndToEndUpdate, AReleaseWithAWrongDigestIsRefusedAndNothingChanges)
{
    UpdateRun update(true);
    update.startUpdate();
    if (testing::Test::HasFatalFailure())
        return;
    UpdateWorld& world = update.world;
    SignedOutProgram& run = update.run;

    run.flow->step("update-refused");
    const qint64 updater = run.program->dialogs().started.front().pid;
    EXPECT_TRUE(waitFor(
        run, [&] { return world.phases().contains(QStringLiteral("failed ")); }, 60000))
        << "the updater reported no failure; phases:\n"
        << world.phases().toStdString();
    // The verification's own failure, in whichever language the updater speaks.
    bool verificationFailed = false;
    for (const char* language : {"tr", "en", "it"})
        verificationFailed = verificationFailed
            || world.phases().contains(QStringLiteral("failed ") + Lang::tr(language, "upd_verify_failed"));
    EXPECT_TRUE(verificationFailed) << world.phases().toStdString();
    EXPECT_TRUE(waitFor(
        run, [&] { return ::kill(static_cast<pid_t>(updater), 0) != 0; }, 20000));
    endProcess(updater);
    EXPECT_EQ(world.installedVersion(), QStringLiteral("1.5.1"));
    EXPECT_EQ(world.status(), QString()) << "nothing may be swapped";
    EXPECT_EQ(world.launches(), QString());
    EXPECT_FALSE(
        QFileInfo::exists(world.path(QStringLiteral("tmp/ortivex-update-%1/Ortivex.app").arg(getuid()))))
        << "the package was unpacked";
    run.flow->reportStalls();
}

namespace {

/// The shown QML widget whose page is the guided tour's overlay; null when none is.
QQuickWidget* tourOverlayWidget()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* quick : top->findChildren<QQuickWidget*>())
            if (quick->isVisible() && quick->rootObject()
                && quick->rootObject()->objectName() == QStringLiteral("tutorial.overlay")
                && quick->rootObject()->isVisible())
                return quick;
    return nullptr;
}

/// The step number the tour's card shows (0 while no card shows).
int tourStepShown(const ProgramFlow& flow)
{
    const QQuickItem* indicator = flow.quickItem(QStringLiteral("tutorial.callout.stepIndicator"));
    return indicator ? indicator->property("current").toInt() : 0;
}

/// The tour's stored state for `flowId`, as the next start would read it.
ortivex::tutorial::TutorialStatus storedTourStatus(const QString& flowId)
{
    ortivex::tutorial::QSettingsTutorialRepository store(
        QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
    return store.loadProgress(flowId.toStdString()).status;
}

/// How many steps `flowId` opens with that only wait for Continue, before its
/// first step that waits for a tool action.
int leadingReadingSteps(const QString& flowId)
{
    ortivex::tutorial::TutorialFlowLoader loader;
    const ortivex::tutorial::TutorialFlow tour = loader.loadFlow(flowId.toStdString());
    int reading = 0;
    for (const ortivex::tutorial::TutorialChapter& chapter : tour.chapters)
        for (const ortivex::tutorial::TutorialStep& step : chapter.steps) {
            for (const std::string& key : step.condition.completionEvents)
                if (key.rfind("TutorialCtaClicked", 0) != 0)
                    return reading;
            ++reading;
        }
    return reading;
}

/// The shown help menu of the tour; null when it is not open.
QMenu* shownHelpMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top);
            menu && menu->isVisible() && menu->objectName() == QStringLiteral("tutorialHelpMenu"))
            return menu;
    return nullptr;
}

/// Clicks the item `objectName` of the shown `menu` where it is drawn.
bool clickMenuItem(QMenu* menu, const QString& objectName)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == objectName && action->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    return false;
}

/// The longest word of `text`: what a user types into a search to find it.
QString longestWord(const QString& text)
{
    QString longest;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts))
        if (word.size() > longest.size())
            longest = word;
    return longest;
}

} // namespace

TEST(ClinicWorkflowEndToEndTour, AFirstTimeUserIsGuidedThroughTheHeadWorkspace)
{
    SignedOutProgram run({}, {}, {kHeadTour});
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    ASSERT_TRUE(run.program->started());
    ProgramFlow& flow = *run.flow;

    signInAndOpenFromItsCard(run, kHeadWorkspace);
    if (testing::Test::HasFatalFailure())
        return;

    flow.step("tour-starts");
    const bool started = run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("tutorial.callout.ctaButton")) != nullptr; }, 30000);
    run.program->settle(500);
    flow.screenshot();
    ASSERT_TRUE(started) << "the workspace's tour did not start on its first show; stored "
                         << int(storedTourStatus(kHeadTour));
    ASSERT_NE(run.program->workspace(), nullptr);
    EXPECT_GT(tourStepShown(flow), 0);

    // The welcome cards are read and continued up to the first step that
    // waits for a tool action: the scan to be opened.
    flow.step("tour-continue");
    const int readingCards = leadingReadingSteps(kHeadTour);
    ASSERT_GT(readingCards, 0);
    for (int card = 0; card < readingCards; ++card) {
        const int shown = tourStepShown(flow);
        ASSERT_TRUE(flow.pressChrome(QStringLiteral("tutorial.callout.ctaButton")));
        ASSERT_TRUE(run.program->waitUntil([&] { return tourStepShown(flow) == shown + 1; }, 5000))
            << "Continue did not move the tour on from step " << shown;
        run.program->settle(500);
        flow.screenshot();
    }
    const int waiting = tourStepShown(flow);

    // The open step waits for a scan: the spotlight is on the import page's
    // open button, and the tour stays on it until a scan is loaded.
    flow.step("tour-spotlight");
    auto* open = run.program->find<QAbstractButton>(QStringLiteral("tutorial.import.openFileButton"));
    ASSERT_NE(open, nullptr);
    QQuickWidget* overlay = tourOverlayWidget();
    ASSERT_NE(overlay, nullptr);
    const QQuickItem* callout = flow.quickItem(QStringLiteral("tutorial.callout"));
    ASSERT_NE(callout, nullptr);
    ASSERT_TRUE(run.program->waitUntil(
        [&] {
            const QRectF spot = callout->property("anchorRect").toRectF();
            return spot.contains(overlay->mapFromGlobal(open->mapToGlobal(open->rect().center())));
        },
        5000))
        << "the spotlight is not on the open button: " << callout->property("anchorRect").toRectF().x() << ","
        << callout->property("anchorRect").toRectF().y();
    run.program->settle(1500);
    EXPECT_EQ(tourStepShown(flow), waiting) << "the open step finished without a scan";
    flow.screenshot();

    flow.step("tour-scan-loaded");
    ASSERT_TRUE(
        run.program->openScanFromImportPage(ProgramHarness::writeHeadScan(QStringLiteral("tour-head.ply"))));
    EXPECT_TRUE(run.program->waitUntil([&] { return tourStepShown(flow) == waiting + 1; }, 10000))
        << "the loaded scan did not finish the open step";
    run.program->settle(500);
    flow.screenshot();

    flow.step("help-menu");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("stepRail_help")));
    QMenu* menu = nullptr;
    ASSERT_TRUE(run.program->waitUntil([&] { return (menu = shownHelpMenu()) != nullptr; }, 5000))
        << "the \"?\" button opened no help menu";
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("tutorialMenuFaqAll")))
        << "the help menu offers no questions and answers";

    flow.step("faq-search");
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("faqSearchField")) != nullptr; }, 5000))
        << "the questions and answers did not open";
    const QString entry = QStringLiteral("faqRow_faq.rur.ear_marker");
    const QString word = longestWord(Lang::tr("faq_rur_ear_marker_q"));
    ASSERT_FALSE(word.isEmpty());
    ASSERT_TRUE(flow.typeIntoChrome(QStringLiteral("faqSearchField"), word));
    EXPECT_TRUE(run.program->waitUntil([&] { return flow.quickItem(entry) != nullptr; }, 5000))
        << "searching \"" << word.toStdString() << "\" did not find its question";
    EXPECT_EQ(flow.quickItem(QStringLiteral("faqEmptyNote")), nullptr);
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("faqBackButton")));
    run.program->settle(300);

    flow.step("tour-skip");
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("tutorial.callout.skipButton")) != nullptr; }, 5000));
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("tutorial.callout.skipButton")));
    EXPECT_TRUE(run.program->waitUntil([&] { return tourOverlayWidget() == nullptr; }, 5000))
        << "Skip left the tour on screen";
    EXPECT_TRUE(run.program->waitUntil(
        [&] { return storedTourStatus(kHeadTour) == ortivex::tutorial::TutorialStatus::Skipped; }, 5000))
        << "the skipped tour would start again";
    run.program->settle(300);
    flow.screenshot();
    flow.reportStalls();
}

namespace {

/// The sealed event log this run is writing (the newest one in the program's
/// data folder); empty when there is none.
QString thisRunsSealedLog()
{
    const QFileInfoList logs
        = QDir(appDataDirectory())
              .entryInfoList({QStringLiteral("ortivex_events_*.enc.part")}, QDir::Files, QDir::Time);
    return logs.isEmpty() ? QString() : logs.first().absoluteFilePath();
}

/// The catalogue's title of `event` in the shipped languages, up to its first
/// placeholder (what every row of that event starts with).
QStringList catalogueTitlePrefixes(const char* event)
{
    QFile file(QStringLiteral(":/src/resources/log_event_catalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject title = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("events"))
                                  .toObject()
                                  .value(QLatin1String(event))
                                  .toObject()
                                  .value(QStringLiteral("title"))
                                  .toObject();
    QStringList prefixes;
    for (const QJsonValue& text : title)
        prefixes << text.toString().section(u'{', 0, 0);
    return prefixes;
}

/// The run's log is sealed for the test key pair, whose secret half the
/// backend gives its platform administrators.
void sealThisRunsLogForTheTestKey()
{
    QSettings(QStringLiteral("OrtivexLabs"), QStringLiteral("Ortivex"))
        .setValue(
            QStringLiteral("log/recipientPublicKey"), QString::fromLatin1(testsupport::kTestLogPublicKeyHex));
}

/// Signs in, loads a scan into the head workspace from its card, goes back to
/// the welcome page and opens the log viewer from the settings dialog's
/// account panel; `scan` becomes the loaded file's path.
void openTheLogViewerAfterLoadingAScan(SignedOutProgram& run, QString& scan)
{
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    ASSERT_TRUE(run.program->started());
    ProgramFlow& flow = *run.flow;
    testsupport::ScriptedDialogProvider& dialogs = run.program->dialogs();
    signInAndOpenFromItsCard(run, kHeadWorkspace);
    if (testing::Test::HasFatalFailure())
        return;

    flow.step("scan-loaded");
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("stepRail_exit")) != nullptr; }, 30000));
    scan = ProgramHarness::writeHeadScan(QStringLiteral("logged-head.ply"));
    ASSERT_TRUE(run.program->openScanFromImportPage(scan));
    flow.screenshot();

    flow.step("back-to-welcome");
    dialogs.buttonAnswers.push_back(QMessageBox::Yes); // "close the workspace?"
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("stepRail_exit")));
    const bool welcomeAgain = run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("welcomeSettingsButton")) != nullptr; }, 20000);
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(welcomeAgain) << "leaving the workspace did not bring the welcome page back; asked "
                              << dialogs.asked.size();

    flow.step("settings-account");
    // Closing the workspace and building the view for the next one hold the
    // page under the busy card for a moment: the user presses once it is gone.
    ASSERT_TRUE(run.program->waitUntil([&] { return flow.pressChrome(QStringLiteral("welcomeSettingsButton")); }, 30000))
        << "the welcome page stayed covered";
    bool accountShown = false;
    for (int tab = 0; tab < 12 && !accountShown; ++tab) {
        if (!run.program->waitUntil(
                [&] { return flow.quickItem(QStringLiteral("settingsTab_%1").arg(tab)) != nullptr; }, 3000))
            break;
        flow.pressChrome(QStringLiteral("settingsTab_%1").arg(tab));
        accountShown = run.program->waitUntil(
            [&] { return flow.quickItem(QStringLiteral("clientLogsView")) != nullptr; }, 1000);
    }
    ASSERT_TRUE(accountShown) << "no settings tab shows the log viewer's button";
    run.program->settle(300);
    flow.screenshot();

    flow.step("log-viewer");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("clientLogsView")));
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("lvOpenLocalButton")) != nullptr; }, 10000))
        << "the log viewer did not open for the platform administrator";
}

/// The viewer is a window of its own; the user's click there made it the
/// active one (there is no window manager to do so under the test display).
void activateTheLogViewer(ProgramFlow& flow)
{
    if (QQuickItem* records = flow.quickItem(QStringLiteral("lvRecordsView")); records && records->window())
        if (QWidget* viewer = QApplication::widgetAt(records->window()->mapToGlobal(QPoint(10, 10))))
            viewer->window()->activateWindow();
}

/// Opens the records tab of the loaded log and searches it for the sign-in,
/// the opened workspace and the loaded `scan`: each is listed under its
/// catalogue title.
void expectTheRecordsNameThisRunsEvents(SignedOutProgram& run, const QString& scan)
{
    ProgramFlow& flow = *run.flow;
    flow.step("log-records");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("lvTabRecords")));
    activateTheLogViewer(flow);
    run.program->settle(300);
    flow.screenshot();
    struct Expected {
        const char* event;
        QString detail; ///< also shown in the row; empty when none
    };
    for (const Expected& expected : {Expected {"user_login_success", {}}, Expected {"workspace_selected", {}},
             Expected {"scan_loaded", QFileInfo(scan).fileName()}}) {
        SCOPED_TRACE(expected.event);
        ASSERT_TRUE(flow.typeIntoChrome(QStringLiteral("lvSearchField"), QString::fromLatin1(expected.event)))
            << "rows:\n"
            << flow.chromeTexts(QStringLiteral("lvRecordList")).join(u'\n').toStdString();
        const QStringList prefixes = catalogueTitlePrefixes(expected.event);
        ASSERT_FALSE(prefixes.isEmpty()) << "the catalogue has no title for it";
        QString rows;
        const bool listed = run.program->waitUntil(
            [&] {
                rows = flow.chromeTexts(QStringLiteral("lvRecordList")).join(u'\n');
                return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) {
                    return rows.contains(p);
                }) && rows.contains(expected.detail);
            },
            5000);
        EXPECT_TRUE(listed) << "rows:\n" << rows.toStdString();
        flow.screenshot();
    }
}

} // namespace

TEST(ClinicWorkflowEndToEndSealedLog, TheOwnerReadsThisRunsEventsInTheLogViewer)
{
    sealThisRunsLogForTheTestKey();
    SignedOutProgram run;
    QString scan;
    openTheLogViewerAfterLoadingAScan(run, scan);
    if (testing::Test::HasFatalFailure())
        return;
    ProgramFlow& flow = *run.flow;

    const QString log = thisRunsSealedLog();
    ASSERT_FALSE(log.isEmpty()) << "this run writes no sealed log in " << appDataDirectory().toStdString();
    run.program->dialogs().fileAnswers.push_back(log);
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("lvOpenLocalButton")));
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("lvTabRecords")) != nullptr; }, 30000))
        << "the sealed log was not read: "
        << flow.chromeTexts(QStringLiteral("logViewerRoot")).join(u'\n').toStdString();
    run.program->settle(300);
    flow.screenshot();

    expectTheRecordsNameThisRunsEvents(run, scan);
    flow.reportStalls();
}

TEST(ClinicWorkflowEndToEndSealedLog, TheOwnerLoadsThisRunsUploadedLogFromTheRemoteBrowser)
{
    sealThisRunsLogForTheTestKey();
    // The uploader finishes and sends the active file every 3 s instead of
    // every minute: as it does in use, only sooner.
    const struct FastUploads {
        FastUploads() { qputenv("ORTIVEX_LOG_UPLOAD_INTERVAL_MS", "3000"); }
        ~FastUploads() { qunsetenv("ORTIVEX_LOG_UPLOAD_INTERVAL_MS"); }
    } fastUploads;
    SignedOutProgram run;
    QString scan;
    openTheLogViewerAfterLoadingAScan(run, scan);
    if (testing::Test::HasFatalFailure())
        return;
    ProgramFlow& flow = *run.flow;
    // This computer's device id: its machine id, else the one the program stored.
    const QByteArray machine = QSysInfo::machineUniqueId();
    const QString device = !machine.isEmpty()
        ? QString::fromLatin1(machine.toHex())
        : QSettings(QStringLiteral("OrtivexLabs"), QStringLiteral("Ortivex"))
              .value(QStringLiteral("diag/deviceId"))
              .toString();
    ASSERT_FALSE(device.isEmpty()) << "the program gave this computer no device id";

    flow.step("remote-devices");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("lvEmptyRemoteButton")));
    const bool deviceListed = run.program->waitUntil(
        [&] { return flow.chromeTexts(QStringLiteral("lvDeviceList")).join(u'\n').contains(device); }, 30000);
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(deviceListed) << "the remote browser does not list this computer " << device.toStdString()
                              << ": "
                              << flow.chromeTexts(QStringLiteral("lvRemotePanel")).join(u'\n').toStdString();

    flow.step("remote-day");
    ASSERT_TRUE(flow.pressChromeShowing(QStringLiteral("lvDeviceRow"), device));
    const QString day = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.chromeTexts(QStringLiteral("lvDateList")).contains(day); }, 15000))
        << "the device lists no folder for " << day.toStdString() << ": "
        << flow.chromeTexts(QStringLiteral("lvRemotePanel")).join(u'\n').toStdString();
    run.program->settle(300);
    flow.screenshot();

    flow.step("remote-load");
    // The uploader sends a file a few seconds after its last event: the user
    // picks the day and loads it, and clears and loads again while the scan
    // is not in it yet.
    QString rows;
    const bool scanListed = run.program->waitUntil(
        [&] {
            if (flow.quickItem(QStringLiteral("lvTabRecords")))
                flow.pressChrome(QStringLiteral("lvClearButton"));
            if (!flow.pressChromeShowing(QStringLiteral("lvDateRow"), day)
                || !run.program->waitUntil(
                    [&] { return !flow.chromeTexts(QStringLiteral("lvFileList")).isEmpty(); }, 5000)
                || !flow.pressChrome(QStringLiteral("lvRemoteLoadAllButton"))
                || !run.program->waitUntil(
                    [&] { return flow.pressChrome(QStringLiteral("lvTabRecords")); }, 15000))
                return false;
            activateTheLogViewer(flow);
            if (!flow.typeIntoChrome(QStringLiteral("lvSearchField"), QStringLiteral("scan_loaded")))
                return false;
            run.program->settle(300);
            rows = flow.chromeTexts(QStringLiteral("lvRecordList")).join(u'\n');
            return rows.contains(QFileInfo(scan).fileName());
        },
        60000);
    flow.screenshot();
    ASSERT_TRUE(scanListed) << "the day's files on the backend never held the loaded scan; status: "
                            << flow.chromeTexts(QStringLiteral("lvStatusText")).join(u' ').toStdString()
                            << "\nrows:\n"
                            << rows.toStdString();

    expectTheRecordsNameThisRunsEvents(run, scan);
    flow.reportStalls();
}

// A clinic's day in the running program, against the local test backend with
// the demo clinic: signing in on the login page and the welcome page that
// shows the clinic's patients. The program is worked only through its own
// pages, with mouse and keyboard events; the backend runs as its own process
// on 127.0.0.1.
#include "support/BackendProcess.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

using testsupport::BackendProcess;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

namespace {

const QString kSeedFolder = QStringLiteral(ORTIVEX_TEST_BACKEND_SEEDS);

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

/// The backend and the program pointed at it, on the sign-in page.
struct SignedOutProgram {
    SignedOutProgram()
        : backend(QStringLiteral(ORTIVEX_TEST_BACKEND_EXE), BackendProcess::demoSeeds(kSeedFolder))
    {
        if (backend.isValid())
            backend.pointProgramHere();
        program = std::make_unique<ProgramHarness>();
        flow = std::make_unique<ProgramFlow>(*program, QStringLiteral("clinic-screens"));
    }
    ~SignedOutProgram()
    {
        flow.reset();
        program.reset();
        qunsetenv("ORTIVEX_BACKEND_URL");
        qunsetenv("ORTIVEX_BACKEND_ANON_KEY");
    }

    /// Types the account and `password` into the login page and presses the button.
    bool signIn(const QString& password)
    {
        if (!program->waitUntil([&] { return flow->quickItem(QStringLiteral("usernameField")); }, 20000))
            return false;
        return flow->typeIntoChrome(QStringLiteral("usernameField"), backend.account())
            && flow->typeIntoChrome(QStringLiteral("passwordField"), password)
            && flow->pressChrome(QStringLiteral("signInButton"));
    }

    BackendProcess backend;
    std::unique_ptr<ProgramHarness> program;
    std::unique_ptr<ProgramFlow> flow;
};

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

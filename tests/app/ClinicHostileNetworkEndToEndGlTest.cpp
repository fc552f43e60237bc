// The program on a broken network, as a tester tries it: faults queued into
// the running test backend through its control address are told on the
// sign-in page in the program's own words, and the next sign-in goes in; a
// failed patient list offers Try again, and an expired token is renewed.
#include "support/BackendProcess.h"
#include "support/ClinicProgram.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQuickItem>

#include <memory>

using testsupport::ProgramFlow;
using testsupport::SignedOutProgram;

namespace {

/// The control address the backend printed at start.
QString controlAddress(const testsupport::BackendProcess& backend)
{
    for (const QString& line : backend.output().split(u'\n'))
        if (line.startsWith(QLatin1String("ORTIVEX_TEST_BACKEND_CONTROL=")))
            return line.section(u'=', 1);
    return {};
}

/// Queues one fault as a tester does (POST <control>/faults); its status, 0 when none came.
int queueFault(SignedOutProgram& run, const QString& control, const QByteArray& fault)
{
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(control + QStringLiteral("/faults"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, fault));
    run.program->waitUntil([&] { return reply->isFinished(); }, 10000);
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString errorLine(ProgramFlow& flow)
{
    const QQuickItem* error = flow.quickItem(QStringLiteral("loginErrorLine"));
    return error ? error->property("text").toString() : QString();
}

} // namespace

TEST(ClinicHostileNetworkEndToEnd, FaultsQueuedIntoTheRunningBackendAreToldOnTheSignInPage)
{
    SignedOutProgram run({}, {QStringLiteral("--control-port"), QStringLiteral("0")});
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    ASSERT_TRUE(run.program->started()) << "the program's window did not come up";
    ProgramFlow& flow = *run.flow;
    const QString control = controlAddress(run.backend);
    ASSERT_FALSE(control.isEmpty()) << run.backend.output().toStdString();

    const struct {
        const char* step;
        QByteArray fault;
        QString told;
    } cases[] = {
        {"server-error", R"({"method":"POST","path":"/auth/v1/token","status":500})",
            Lang::tr("sys_net_server_error") + QStringLiteral(" (HTTP 500)")},
        {"cut-answer", R"({"method":"POST","path":"/auth/v1/token","cutAfterBytes":12})",
            Lang::tr("sys_net_answer_cut")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        flow.step(c.step);
        ASSERT_EQ(queueFault(run, control, c.fault), 204);
        ASSERT_TRUE(run.signIn(run.backend.password()));
        ASSERT_TRUE(run.program->waitUntil([&] { return !errorLine(flow).isEmpty(); }, 20000))
            << "the fault said nothing";
        flow.screenshot();
        EXPECT_EQ(errorLine(flow), c.told);
        EXPECT_FALSE(errorLine(flow).contains(QLatin1String("127.0.0.1"))) << "no address is shown";
        EXPECT_EQ(flow.quickItem(QStringLiteral("patientDashboard")), nullptr);
    }

    // The welcome page's patient list meets a server failure: it says so and
    // offers Try again, never "no patients".
    ASSERT_EQ(queueFault(run, control, R"({"method":"POST","path":"/rest/v1/rpc/ops_hasta_listesi_v1","status":500})"),
        204);
    flow.step("sign-in");
    testsupport::signInToTheWelcomePage(run, testsupport::kHeadWorkspace);
    const auto visible = [&](const char* name) {
        const QQuickItem* item = flow.quickItem(QString::fromLatin1(name));
        return item && item->isVisible();
    };
    ASSERT_TRUE(run.program->waitUntil([&] { return visible("dashboardRetry"); }, 20000))
        << "the failed list offered no retry";
    flow.step("patient-list-failed");
    flow.screenshot();
    const QQuickItem* failed = flow.quickItem(QStringLiteral("dashboardEmpty"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->property("text").toString(), Lang::tr("hk_err_sunucu_hatasi"));

    // Try again meets an expired token: the program renews it with one
    // refresh grant, repeats the read and shows the list.
    ASSERT_EQ(queueFault(run, control,
                  R"({"method":"POST","path":"/rest/v1/rpc/ops_hasta_listesi_v1","status":401,)"
                  R"("body":{"code":"PGRST301","message":"JWT expired"}})"),
        204);
    QMetaObject::invokeMethod(flow.quickItem(QStringLiteral("dashboardRetry")), "clicked");
    ASSERT_TRUE(run.program->waitUntil([&] { return !visible("dashboardRetry"); }, 20000))
        << "the expired token was not renewed";
    flow.step("patient-list-renewed");
    flow.screenshot();
    // The list, or "no patients" for an empty clinic: no error either way.
    EXPECT_FALSE(visible("dashboardEmpty")
        && flow.quickItem(QStringLiteral("dashboardEmpty"))->property("text").toString()
            != Lang::tr("hk_hasta_yok"));
}

/*
 * Tests the flow that turns scoliosis data into a PDF report, started either by the panel's
 * request or by an export event on the bus. On its way the flow has a patient record filled in
 * through a modal dialog, asks for a file if the panel started it, requests the report data over
 * the bus and calls a replaceable writer. The fixture plays the handler by answering the data
 * request, and records the writer's calls instead of producing a PDF. Hooks, services and the
 * training flag are global and are reset after each test.
 */
#include "infrastructure/connections/ScoliosisReportFlow.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/connections/ScoliosisConnectionBinder.h"
#include "infrastructure/connections/ScoliosisReportHooks.h"
#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/ModalScript.h"
#include "support/PatientRecordSteps.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisReportData.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"
#include "workspaces/ScoliosisWorkspace.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using infrastructure::connections::ScoliosisConnectionBinder;
using scoliosis::ui::ScoliosisClinicalPanel;
using testsupport::acceptPatientRecord;
using testsupport::ModalScript;

namespace {

// The arguments of one writer call. `data` shares ownership, so a test can check by pointer that
// the handler's own object arrived.
struct WrittenReport {
    std::shared_ptr<const scoliosis::ScoliosisReportData> data;
    QString patientName;
    QDate evalDate;
    QString language;
    QString path;
};

class ScoliosisReportFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt requires the graphics API to be chosen before the first QQuickWindow is constructed,
        // hence once for the suite and ahead of any workspace. The software backend needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        savedHooks = infrastructure::connections::scoliosisReportHooks();
        savedServices = ortivex::ui::cranialReportServices();
        // Both callbacks are emptied so that the paths and prefilled names compared below depend
        // on the flow alone; TearDown puts the saved set back.
        ortivex::ui::cranialReportServices().anonymiseFilePath = {};
        ortivex::ui::cranialReportServices().registryPrefill = {};
        // Ready by default; a test for missing data sets it to false before it makes the request.
        reportData->ready = true;
        // The handler's answer, within the request's publication.
        bus.subscribe<BackgroundTaskStartedEvent>([this](auto& e) { busyTasks += e.holdsMainThread ? 1 : 0; });
        bus.subscribe<BackgroundTaskFinishedEvent>([this](auto&) { --busyTasks; });
        bus.subscribe<scoliosis::ScoliosisReportDataRequestedEvent>([this](auto&) {
            ++dataRequests;
            // Sampled while the request is being delivered: with one main-thread task open
            // `busyTasks` is 1 and the count goes up, with none open it stays.
            dataRequestsUnderTheCard += busyTasks > 0 ? 1 : 0;
            bus.publish(scoliosis::ScoliosisReportDataReadyEvent {reportData});
        });
        ScoliosisConnectionBinder::bind(workspace.clinicalPanel, &bus, &workspace, &workspace);
        workspace.resize(900, 700);
        workspace.show();
    }
    void TearDown() override
    {
        // The recording writer captures `this`, so the saved hooks must be back before the fixture
        // is gone.
        infrastructure::connections::scoliosisReportHooks() = savedHooks;
        ortivex::ui::cranialReportServices() = savedServices;
        core::session::TrainingSession::setActive(false);
        bus.clearSubscriptions();
        // A progress dialog stays in its final state after the flow has ended. findChildren()
        // returns a separate list, so deleting the dialogs while looping over it is fine.
        for (auto* dialog : workspace.findChildren<CranialReportProgressDialog*>())
            delete dialog;
    }

    /// Installs a writer that records what it gets and answers `result`.
    void installRecordingWriter(bool result = true, const QString& error = QString())
    {
        // `result` and `error` are captured by value because the writer runs long after this
        // method has returned.
        infrastructure::connections::scoliosisReportHooks().writePdf
            = [this, result, error](const std::shared_ptr<const scoliosis::ScoliosisReportData>& data,
                  const CranialPatientDemographics& patient, const QString& language, const QString& path,
                  QString* errorOut) {
                  // Recorded before the result is considered, so a failing writer leaves an entry
                  // too and a test can tell that it was called.
                  written.push_back({data, patient.fullName, patient.evalDate, language, path});
                  if (!result && errorOut)
                      *errorOut = error;
                  return result;
              };
    }

    // Dereferences the workspace's pointer, as do the two status helpers below, so none of them
    // may be used once a test has deleted the panel.
    ScoliosisClinicalPanel& panel() { return *workspace.clinicalPanel; }
    QString finalStatus() const { return workspace.clinicalPanel->pageStatusLabel(7)->text(); }
    bool finalStatusIsError() const
    {
        return workspace.clinicalPanel->pageStatusLabel(7)->property("error").toBool();
    }
    /// Messages (alerts) shown, as "title|text".
    std::vector<QString> messages(const testsupport::ScriptedDialogProvider& dialogs) const
    {
        // The provider logs file questions and alerts in one list; only the alerts are kept here,
        // in the order shown.
        std::vector<QString> out;
        for (const auto& asked : dialogs.asked) {
            if (asked.kind == QLatin1String("message"))
                out.push_back(asked.caption + QLatin1Char('|') + asked.text);
        }
        return out;
    }
    // Null when the workspace has no such dialog, which the tests use to show that no progress was
    // displayed.
    CranialReportProgressDialog* progressDialog() const
    {
        return workspace.findChild<CranialReportProgressDialog*>();
    }

    // Declared before the workspace and therefore destroyed after it, so the panel never outlives
    // the bus it is bound to.
    EventBus bus;
    ScoliosisWorkspace workspace {nullptr, QString()};
    std::shared_ptr<scoliosis::ScoliosisReportData> reportData
        = std::make_shared<scoliosis::ScoliosisReportData>();
    int dataRequests = 0;
    int busyTasks = 0; ///< main-thread work announced on the bus and not yet finished
    int dataRequestsUnderTheCard = 0;
    std::vector<WrittenReport> written;
    infrastructure::connections::ScoliosisReportHooks savedHooks;
    ortivex::ui::CranialReportServices savedServices;
};

TEST_F(ScoliosisReportFlowTest, ReportFromThePanelAsksRecordAndFileAndOffersTheRecordAgain)
{
    installRecordingWriter();
    testsupport::ScopedDialogProvider dialogs;
    // One answer is used per report: the first lacks an extension and gains .pdf, the second
    // already ends in .PDF and is kept.
    dialogs->fileAnswers = {QStringLiteral("/cases/p1/report"), QStringLiteral("/cases/p1/Second.PDF")};
    // Starts as "unset" so that an empty string afterwards proves the record dialog was opened and
    // read.
    QString firstPrefill = QStringLiteral("unset");
    {
        // The script must be waiting before the signal is emitted, since the modal record dialog
        // runs inside the emit; the whole report is finished when the emit returns.
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"), &firstPrefill)});
        Q_EMIT panel().exportReportRequested();
    }
    EXPECT_TRUE(firstPrefill.isEmpty()) << "the first report outside training starts without a prefill";
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].path, QStringLiteral("/cases/p1/report.pdf"));
    EXPECT_EQ(written[0].patientName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(written[0].evalDate, QDate::currentDate()) << "an assessment date left blank is today";
    EXPECT_EQ(written[0].language, QStringLiteral("en"));
    EXPECT_EQ(written[0].data, reportData);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Scoliosis Clinical Report (PDF)"));
    EXPECT_EQ(dialogs->asked[0].folder, QStringLiteral("scoliosis_clinical_report.pdf"));
    EXPECT_TRUE(finalStatus().endsWith(QStringLiteral("Clinical report (PDF) saved: /cases/p1/report.pdf")));
    EXPECT_FALSE(finalStatusIsError());
    ASSERT_NE(progressDialog(), nullptr);
    EXPECT_TRUE(progressDialog()->showsFinalState());
    EXPECT_EQ(progressDialog()->lastPdfPath(), QStringLiteral("/cases/p1/report.pdf"));
    // The finished dialog is removed so that the second report starts without one.
    progressDialog()->reject();
    delete progressDialog();

    QString secondPrefill;
    {
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"), &secondPrefill)});
        Q_EMIT panel().exportReportRequested();
    }
    // The name entered for the first report is offered again for the second.
    EXPECT_EQ(secondPrefill, QStringLiteral("Ayşe Yılmaz"));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].path, QStringLiteral("/cases/p1/Second.PDF")) << "an upper-case .PDF stays";
    EXPECT_EQ(dataRequests, 2);
    EXPECT_EQ(dataRequestsUnderTheCard, 2) << "the views are rendered under the busy card";
    // Back at zero, so every counted start was matched by a finish.
    EXPECT_EQ(busyTasks, 0);
}

TEST_F(ScoliosisReportFlowTest, SuccessfulExportsGetTheirReportBesideThemAndAFailedOneNone)
{
    installRecordingWriter();
    testsupport::ScopedDialogProvider dialogs;
    struct Case {
        scoliosis::ScoliosisExportedEvent exported;
        QString report; ///< empty: no report
    };
    // The report is named after the export: a mesh extension is dropped in either case and
    // _report.pdf added, so Brace.STL gives Brace_report.pdf, and brace_v2 has nothing to drop.
    const Case cases[] {
        {{true, "/cases/p2/Brace.STL", "shell"}, QStringLiteral("/cases/p2/Brace_report.pdf")},
        {{true, "/cases/p2/mould.stl", "mould"}, QStringLiteral("/cases/p2/mould_report.pdf")},
        {{true, "/cases/p2/brace_v2", "shell"}, QStringLiteral("/cases/p2/brace_v2_report.pdf")},
        {{false, "/cases/p2/failed.stl", "mould"}, QString()},
    };
    for (const Case& c : cases) {
        written.clear();
        // Also set up for the failed export: should a record dialog open by mistake, the script
        // answers it and `stepsRun` shows it, instead of the test hanging in a modal loop.
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"))});
        bus.publish(c.exported);
        EXPECT_TRUE(written.empty()) << "the report waits until the export has returned";
        if (c.report.isEmpty()) {
            // That something does not happen cannot be awaited, so the event loop runs for a
            // limited time and the script must still be unused afterwards.
            testsupport::processEventsUntil([&] { return record.stepsRun > 0; }, 300);
            EXPECT_EQ(record.stepsRun, 0) << c.exported.path;
            EXPECT_TRUE(written.empty()) << c.exported.path;
            continue;
        }
        // The report is started from the event loop after the publication, so events have to be
        // processed before anything is written. The check is fatal because element [0] is read
        // next.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !written.empty(); })) << c.exported.path;
        EXPECT_EQ(written[0].path, c.report);
        if (CranialReportProgressDialog* dialog = progressDialog())
            delete dialog;
    }
    EXPECT_TRUE(dialogs->asked.empty()) << "reports beside an export ask for no file";
}

TEST_F(ScoliosisReportFlowTest, WithoutAWriterTheReportIsRefusedAsNotAvailable)
{
    // An empty function means that no writer is installed.
    infrastructure::connections::scoliosisReportHooks().writePdf = {};
    testsupport::ScopedDialogProvider dialogs;
    const QString unavailable = QStringLiteral("The clinical report (PDF) is not available in this version.");
    // Both ways in must be refused alike. The loop clears the dialog log each time, so the counts
    // hold per round.
    for (const bool afterExport : {false, true}) {
        dialogs->asked.clear();
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"))});
        if (afterExport) {
            bus.publish(scoliosis::ScoliosisExportedEvent {true, "/cases/p3/brace.stl", "shell"});
            // The export route answers later from the event loop and has to be waited for, while
            // the panel route is done when the emit returns.
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return !dialogs->asked.empty(); }));
        } else {
            Q_EMIT panel().exportReportRequested();
        }
        EXPECT_EQ(messages(*dialogs), (std::vector<QString> {QStringLiteral("Report|") + unavailable}));
        EXPECT_EQ(dialogs->asked.size(), 1u) << "no file is asked for";
        EXPECT_TRUE(
            finalStatus().endsWith(QStringLiteral("Clinical report could not be created: ") + unavailable));
        EXPECT_TRUE(finalStatusIsError());
        EXPECT_EQ(record.stepsRun, 0) << "no patient record is asked for a report that cannot be written";
        // The refusal comes before the data request, so no views are prepared for a report that
        // cannot be written.
        EXPECT_EQ(dataRequests, 0);
        EXPECT_EQ(progressDialog(), nullptr);
    }
}

TEST_F(ScoliosisReportFlowTest, AWriterFailureIsShownWithItsMessage)
{
    installRecordingWriter(false, QStringLiteral("disk full"));
    testsupport::ScopedDialogProvider dialogs;
    dialogs->fileAnswers = {QStringLiteral("/cases/p3/r.pdf")};
    {
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"))});
        Q_EMIT panel().exportReportRequested();
    }
    EXPECT_EQ(written.size(), 1u);
    // The writer's own text must appear both in the alert and at the end of the page status.
    EXPECT_EQ(messages(*dialogs), (std::vector<QString> {QStringLiteral("PDF Error|disk full")}));
    EXPECT_TRUE(finalStatus().endsWith(QStringLiteral("Clinical report could not be created: disk full")));
    EXPECT_TRUE(finalStatusIsError());
}

TEST_F(ScoliosisReportFlowTest, BlankNameOrMissingDataEndTheFlowWithAWarning)
{
    installRecordingWriter();
    {
        testsupport::ScopedDialogProvider dialogs;
        // Three spaces are not an empty string, so this passes only if the name is trimmed before
        // it is tested.
        ModalScript record({acceptPatientRecord(QStringLiteral("   "))});
        Q_EMIT panel().exportReportRequested();
        EXPECT_EQ(messages(*dialogs),
            (std::vector<QString> {QStringLiteral("Missing Information|First and last name are required.")}));
        // The one logged entry is the warning itself.
        EXPECT_EQ(dialogs->asked.size(), 1u) << "no file is asked for";
        EXPECT_EQ(dataRequests, 0);
    }
    {
        reportData->ready = false; // the handler has no scan
        testsupport::ScopedDialogProvider dialogs;
        dialogs->fileAnswers = {QStringLiteral("/cases/p4/r.pdf")};
        ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"))});
        Q_EMIT panel().exportReportRequested();
        // Counted from the start of the test: the blank name above caused no request, so this 1
        // belongs to the second block.
        EXPECT_EQ(dataRequests, 1);
        EXPECT_EQ(messages(*dialogs),
            (std::vector<QString> {
                QStringLiteral("Report|Report data could not be prepared — load the torso scan first.")}));
        EXPECT_EQ(progressDialog(), nullptr) << "no overlay or progress before the data are there";
        EXPECT_TRUE(written.empty());
    }
}

TEST_F(ScoliosisReportFlowTest, ATrainingCaseStartsFromTheTrainingPatientAndPrefixesTheFile)
{
    // Must be set before the request, because the flow takes both the prefill and the proposed
    // file name from the training state.
    core::session::TrainingSession::setActive(true);
    installRecordingWriter();
    testsupport::ScopedDialogProvider dialogs;
    dialogs->fileAnswers = {QStringLiteral("/cases/t/r.pdf")};
    QString prefilledName;
    QString prefilledDate;
    {
        ModalScript record({acceptPatientRecord(
            QStringLiteral("TRAINING — Sample Patient"), &prefilledName, &prefilledDate)});
        Q_EMIT panel().exportReportRequested();
    }
    EXPECT_EQ(prefilledName, QStringLiteral("TRAINING — Sample Patient"));
    // The expected text uses the translated date format, so it follows the language chosen in
    // SetUp().
    EXPECT_EQ(prefilledDate, QDate::currentDate().toString(Lang::tr("ui_date_format")));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].folder, QStringLiteral("TRAINING_scoliosis_clinical_report.pdf"));
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ScoliosisReportFlowTest, AReportAfterAnExportIsWrittenWhenThePanelIsGone)
{
    installRecordingWriter();
    testsupport::ScopedDialogProvider dialogs;
    delete workspace.clinicalPanel;
    // From here on the workspace has no panel, so the test looks only at the writer's record and
    // leaves the page status alone.
    workspace.clinicalPanel = nullptr;
    ModalScript record({acceptPatientRecord(QStringLiteral("Ayşe Yılmaz"))});
    bus.publish(scoliosis::ScoliosisExportedEvent {true, "/cases/p5/brace.stl", "shell"});
    // The answer to the data request must reach the flow by way of the bus, since no panel is left
    // to pass it on.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !written.empty(); }));
    EXPECT_EQ(written[0].path, QStringLiteral("/cases/p5/brace_report.pdf"));
    EXPECT_EQ(written[0].data, reportData) << "the report data still arrive without the panel";
}

} // namespace

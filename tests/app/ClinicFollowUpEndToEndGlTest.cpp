// A clinic's follow-up of a patient's head in the running program, against
// the local test backend: the patient is found on the welcome page, a scan
// stored in the cloud opens in the head analysis workspace with its stored
// alignment, and two dated scans are compared on the timeline and written
// into the follow-up report. The scans are synthetic heads whose proportions
// are known in closed form, stored for the patient before the program starts.
// The program is worked only through its own pages, with mouse and keyboard
// events; the backend runs as its own process on 127.0.0.1.
#include "support/ClinicProgram.h"
#include "support/CloudHeadScans.h"
#include "support/ScriptedDialogProvider.h"

#include "app/WorkspaceRuntime.h"
#include "reports/common/ReportText.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshModule.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

using testsupport::CloudHeadScan;
using testsupport::kHeadWorkspace;
using testsupport::ProgramFlow;
using testsupport::SignedOutProgram;

namespace {

// The demo clinic's owner and one of the registry's patients
// (demo-clinic.json, demo-patient-registry.json).
const QString kOwner = QStringLiteral("6f1c2a0e-5b7d-4c1a-9e3f-0d2b8a4c7e11");
const QString kPatient = QStringLiteral("b7e20c11-4d3a-4e5f-9a10-000000000001");
const QString kPatientSearch = QStringLiteral("Elif");

/// What a user does in the windows the program waits in (modal dialogs and
/// menus run event loops of their own, under the test's call): each step is
/// tried every 50 ms, in order, until it says it is done. A step's clicks are
/// posted, so a window they open waits in the event loop and the next step
/// still runs. After `timeoutMs` the open windows are closed and stuckAt()
/// names the step that never happened.
class UserSteps {
public:
    struct Step {
        const char* what;
        std::function<bool()> tryIt;
    };
    UserSteps(std::deque<Step> steps, int timeoutMs)
        : steps_(std::move(steps))
        , timeoutMs_(timeoutMs)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(50);
    }
    bool done() const { return steps_.empty(); }
    QString stuckAt() const { return stuck_; }

    /// Runs `action` from the event loop, once the step's own turn is over.
    static void later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

private:
    void tick()
    {
        if (steps_.empty()) {
            timer_.stop();
            return;
        }
        if (steps_.front().tryIt()) {
            std::printf("[user] %s\n", steps_.front().what);
            steps_.pop_front();
            return;
        }
        if (clock_.elapsed() < timeoutMs_)
            return;
        stuck_ = QString::fromUtf8(steps_.front().what);
        steps_.clear();
        timer_.stop();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                menu->close();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    }

    std::deque<Step> steps_;
    int timeoutMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    QString stuck_;
};

/// The shown menu that holds an action named `objectName`; null when none.
QMenu* shownMenuWith(const QString& objectName, QAction** found)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            for (QAction* action : menu->actions())
                if (action->objectName() == objectName && action->isEnabled()) {
                    *found = action;
                    return menu;
                }
    return nullptr;
}

/// Clicks the shown menu's item `objectName` where it is drawn; false while no menu shows it.
bool clickShownMenuItem(const QString& objectName)
{
    QAction* action = nullptr;
    QMenu* menu = shownMenuWith(objectName, &action);
    if (!menu)
        return false;
    const QPoint where = menu->actionGeometry(action).center();
    UserSteps::later([menu = QPointer<QMenu>(menu), where] {
        if (menu)
            QTest::mouseClick(menu, Qt::LeftButton, {}, where);
    });
    return true;
}

/// The file the program downloaded for `scan`'s upload: the comparison
/// keeps each upload in a folder of its own, named by its id, inside a
/// private temporary folder. Empty while there is none.
QString downloadedCopy(const CloudHeadScan& scan)
{
    QDirIterator folders(QDir::tempPath(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        const QString candidate = folders.next() + u'/' + scan.uploadId + u'/' + scan.fileName;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

/// A scan of a small synthetic head (enough points for the analyses, quick
/// to store) as it is to be stored.
CloudHeadScan storedHead(
    const char* uploadId, const char* fileName, QDate scanDate, testsupport::SyntheticHeadParams head)
{
    head.targetTriangles = 40000;
    CloudHeadScan scan;
    scan.uploadId = QString::fromLatin1(uploadId);
    scan.fileName = QString::fromLatin1(fileName);
    scan.scanDate = scanDate;
    scan.head = head;
    return scan;
}

/// The patient run: the backend holds `scans` for the registry's patient.
struct PatientRun {
    explicit PatientRun(std::vector<CloudHeadScan> stored)
        : scans(std::move(stored))
    {
        seeded = writeCloudHeadScanSeed(
            scans, kOwner, kPatient, folder.filePath(QStringLiteral("scans.json")), &seedError);
        run = std::make_unique<SignedOutProgram>(QStringList {folder.filePath(QStringLiteral("scans.json"))});
    }

    /// Signs in, finds the patient with the welcome page's search and selects
    /// it in the result list; `card` is the welcome page's card to be opened.
    void selectThePatientOnTheWelcomePage(const QString& card)
    {
        ASSERT_TRUE(seeded) << seedError.toStdString();
        ASSERT_TRUE(run->backend.isValid()) << run->backend.output().toStdString();
        ASSERT_TRUE(run->program->started());
        ProgramFlow& flow = *run->flow;
        testsupport::signInToTheWelcomePage(*run, card);
        if (testing::Test::HasFatalFailure())
            return;

        flow.step("patient-search");
        ASSERT_TRUE(flow.typeIntoChrome(QStringLiteral("patientSearchField"), kPatientSearch));
        ASSERT_TRUE(run->program->waitUntil(
            [&] { return flow.quickItem(QStringLiteral("searchResultRow_0")) != nullptr; }, 15000))
            << "searching \"" << kPatientSearch.toStdString() << "\" listed nobody";
        run->program->settle(300);
        flow.screenshot();
        ASSERT_TRUE(
            flow.chromeTexts(QStringLiteral("searchResultRow_0")).join(u' ').contains(kPatientSearch));
        ASSERT_TRUE(flow.pressChrome(QStringLiteral("searchResultRow_0")));
        ASSERT_TRUE(run->program->waitUntil(
            [&] {
                return flow.chromeTexts(QStringLiteral("selectedPatientStrip"))
                    .join(u' ')
                    .contains(kPatientSearch);
            },
            10000))
            << "the patient was not selected";
        run->program->settle(300);
        flow.screenshot();
    }

    /// Selects the patient and opens the head analysis from its card.
    void openThePatientsHeadWorkspace()
    {
        selectThePatientOnTheWelcomePage(kHeadWorkspace);
        if (testing::Test::HasFatalFailure())
            return;
        ProgramFlow& flow = *run->flow;
        flow.step("open-workspace");
        ASSERT_TRUE(flow.pressChrome(QStringLiteral("workspaceCard:") + kHeadWorkspace));
        // The launch dialog asks only when the workspace has more than one way to start.
        run->program->waitUntil(
            [&] {
                return flow.quickItem(QStringLiteral("launchOption:")) != nullptr
                    || flow.quickItem(QStringLiteral("stepRail_exit")) != nullptr;
            },
            10000);
        if (flow.quickItem(QStringLiteral("launchOption:"))) {
            run->program->settle(300);
            flow.screenshot();
            ASSERT_TRUE(flow.pressChrome(QStringLiteral("launchOption:")));
        }
        ASSERT_TRUE(run->program->waitUntil(
            [&] { return run->program->workspace() && flow.quickItem(QStringLiteral("stepRail_exit")); },
            30000))
            << "the head analysis did not open";
        run->program->settle(500);
        flow.screenshot();
    }

    /// Goes to the workspace's step `key` by its dot on the step rail.
    void goToStepByItsDot(const QString& key)
    {
        ProgramFlow& flow = *run->flow;
        const int index = static_cast<int>(run->program->workspace()->toolIds().indexOf(key));
        ASSERT_GE(index, 0) << key.toStdString();
        // A full page (the comparison) has no rail: its own Back leads to a step that has one.
        if (auto* back = run->program->find<QAbstractButton>(QStringLiteral("fullPagePrevButton"));
            back && back->isVisible() && flow.stepKey() != key) {
            const QString before = flow.stepKey();
            ASSERT_TRUE(flow.click(back));
            ASSERT_TRUE(run->program->waitUntil([&] { return flow.stepKey() != before; }, 10000));
        }
        ASSERT_TRUE(run->program->waitUntil(
            [&] { return flow.pressChrome(QStringLiteral("stepRailDot_%1").arg(index)); }, 10000));
        ASSERT_TRUE(run->program->waitUntil([&] { return flow.stepKey() == key; }, 10000))
            << "the rail's dot did not open " << key.toStdString() << "; on " << flow.stepKey().toStdString();
        run->program->settle(500);
    }

    /// Presses the comparison panel's cloud button and picks `scan` in the
    /// cloud mesh dialog (its row, then its select button), as a user does.
    void pickCloudScan(int panel, const CloudHeadScan& scan)
    {
        ProgramFlow& flow = *run->flow;
        auto* button = run->program->find<QAbstractButton>(
            QStringLiteral("tutorial.headCompare.mesh%1.cloudButton").arg(panel));
        ASSERT_NE(button, nullptr) << "the comparison has no cloud button for panel " << panel;
        int row = -1;
        UserSteps user(
            {
                {"the cloud dialog lists the scan",
                    [&] {
                        for (int i = 0; i < 10 && row < 0; ++i)
                            if (flow.chromeTexts(QStringLiteral("cloudMeshRow_%1").arg(i))
                                    .contains(scan.fileName))
                                row = i;
                        if (row >= 0)
                            flow.screenshot();
                        return row >= 0;
                    }},
                {"its row is picked",
                    [&] { return flow.pressChrome(QStringLiteral("cloudMeshRow_%1").arg(row)); }},
                {"select is pressed",
                    [&] {
                        const QQuickItem* select = flow.quickItem(QStringLiteral("cloudMeshSelectButton"));
                        if (!select || !select->property("enabled_").toBool())
                            return false;
                        UserSteps::later([&] { flow.pressChrome(QStringLiteral("cloudMeshSelectButton")); });
                        return true;
                    }},
            },
            30000);
        ASSERT_TRUE(flow.click(button));
        ASSERT_TRUE(run->program->waitUntil([&] { return user.done(); }, 40000));
        ASSERT_TRUE(user.stuckAt().isEmpty()) << "stuck at: " << user.stuckAt().toStdString();
    }

    QTemporaryDir folder;
    std::vector<CloudHeadScan> scans;
    bool seeded = false;
    QString seedError;
    std::unique_ptr<SignedOutProgram> run;
};

} // namespace

TEST(ClinicWorkflowEndToEndCloudScan, APatientsCloudScanOpensWithItsStoredAlignment)
{
    PatientRun patient({storedHead("c4a1d7e0-5b2f-4c3e-9d1a-7e6f00000001", "elif_head.ply",
        QDate(2026, 9, 14), testsupport::SyntheticHead::plagiocephalic())});
    patient.openThePatientsHeadWorkspace();
    if (HasFatalFailure())
        return;
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;
    const CloudHeadScan& stored = patient.scans.front();

    // The head analysis opens a scan from the cloud in its comparison step:
    // the first panel's scan becomes the workspace's own.
    flow.step("cloud-scan");
    patient.goToStepByItsDot(QStringLiteral("head_compare"));
    if (HasFatalFailure())
        return;
    flow.screenshot();
    patient.pickCloudScan(1, stored);
    if (HasFatalFailure())
        return;
    const bool downloaded = run.program->waitUntil(
        [&] { return flow.mesh() && flow.mesh()->GetNumberOfPoints() == stored.points; }, 60000);
    run.program->settle(1000);
    flow.screenshot();
    ASSERT_TRUE(downloaded) << "the cloud scan did not become the workspace's scan";
    const QString copy = downloadedCopy(stored);
    ASSERT_FALSE(copy.isEmpty()) << "no downloaded file of the upload";
    const QJsonArray record = testsupport::backendRowsAs(run.backend.baseUrl(), run.backend.anonKey(),
        run.backend.account(), run.backend.password(), QStringLiteral("mesh_uploads"),
        QStringLiteral("id=eq.%1&select=file_hash").arg(stored.uploadId));
    ASSERT_EQ(record.size(), 1) << "the backend holds no record of the upload";
    EXPECT_EQ(md5Of(copy), record.first().toObject().value(QStringLiteral("file_hash")).toString())
        << "the downloaded file is not the one the backend holds";
    EXPECT_EQ(md5Of(copy), stored.md5);

    // The stored history puts the scan into the head frame: every point lies
    // where the synthetic head has it, and the three landmarks are placed.
    flow.step("stored-alignment");
    patient.goToStepByItsDot(QStringLiteral("head_align"));
    if (HasFatalFailure())
        return;
    const testsupport::SyntheticHead head(stored.head);
    const auto farthest = [&] {
        vtkPolyData* scene = flow.mesh();
        double worst = 0.0;
        for (vtkIdType i = 0; scene && i < scene->GetNumberOfPoints(); i += 37) {
            double p[3];
            double h[3];
            scene->GetPoint(i, p);
            head.mesh()->GetPoint(i, h);
            worst = std::max(worst, std::hypot(p[0] - h[0], p[1] - h[1], p[2] - h[2]));
        }
        return scene ? worst : 1e9;
    };
    // 0.05 mm: the file's single-precision points and the fitted matrix.
    const bool aligned = run.program->waitUntil([&] { return farthest() < 0.05; }, 20000);
    run.program->settle(500);
    flow.screenshot();
    EXPECT_TRUE(aligned) << "the scan is not in its stored alignment: a point lies " << farthest()
                         << " mm from its place";
    auto* alignPage = run.program->find<HeadAlignmentTool>();
    ASSERT_NE(alignPage, nullptr);
    QList<int> placed = alignPage->placedMarkers();
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (QList<int> {HeadMarker::LeftEar, HeadMarker::RightEar, HeadMarker::Orbitale}))
        << "the page does not show the stored landmarks";
    const HeadMarkerHandler* markers = run.program->runtime().meshModule->getHeadMarkerHandler();
    ASSERT_NE(markers, nullptr);
    for (const auto& marker : markers->markers) {
        const std::array<double, 3> expected = marker->type == HeadMarker::LeftEar ? head.leftEar()
            : marker->type == HeadMarker::RightEar                                 ? head.rightEar()
                                                                                   : head.orbitale();
        // Where the landmark is drawn: the centre of its sphere.
        double b[6];
        marker->mesh->polyData->GetBounds(b);
        const double miss = std::hypot((b[0] + b[1]) / 2 - expected[0], (b[2] + b[3]) / 2 - expected[1],
            (b[4] + b[5]) / 2 - expected[2]);
        EXPECT_LT(miss, 0.5) << "landmark " << marker->type << " is not where the history has it";
    }
    flow.reportStalls();
}

namespace {

/// A head's figures as the head analysis measures them on any horizontal
/// section of the synthetic skull (all have the same proportions): the
/// cephalic index ML / AP and the CVAI (longer - shorter diagonal) / shorter,
/// both in per cent.
struct HeadFigures {
    double ci = 0.0;
    double cvai = 0.0;
};
HeadFigures closedFormFigures(const testsupport::SyntheticHeadParams& params)
{
    const testsupport::SyntheticHead head(params);
    const double z = params.centreHeightMm;
    const double d1 = head.widthMm(z, 60.0);
    const double d2 = head.widthMm(z, 120.0);
    return {head.widthMm(z, 0.0) / head.widthMm(z, 90.0) * 100.0,
        (std::max(d1, d2) - std::min(d1, d2)) / std::min(d1, d2) * 100.0};
}

/// The follow-up's heads: a plagiocephalic head (CI 79.30 %, CVAI 6.19 %),
/// then the same head a few months on, grown and far less skewed (CI
/// 81.29 %, CVAI 1.89 %). Every figure and change lies at least 0.04 from a
/// rounding boundary of the one decimal the program shows, so the measured
/// figures round as the closed forms do.
testsupport::SyntheticHeadParams earlierHead()
{
    testsupport::SyntheticHeadParams head = testsupport::SyntheticHead::plagiocephalic();
    head.skew = 0.10;
    return head;
}
testsupport::SyntheticHeadParams laterHead()
{
    testsupport::SyntheticHeadParams head = earlierHead();
    head.halfWidthMm += 4.0;
    head.halfLengthMm += 3.0;
    head.skew = 0.03;
    return head;
}

/// `value` with one decimal as the program prints it (either decimal mark);
/// with `signed` a "+" before a positive value.
QStringList shownFigure(double value, bool withSign = false)
{
    QString text = QString::number(value, 'f', 1);
    if (withSign && value > 0)
        text.prepend(u'+');
    return {text, QString(text).replace(u'.', u',')};
}

bool showsAny(const QString& content, const QStringList& texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return content.contains(t); });
}

/// `day` in the date format of each shipped language.
QStringList shownDate(const QDate& day)
{
    QStringList texts;
    for (const char* language : {"tr", "en", "it"})
        texts << day.toString(Lang::tr(language, "ui_date_format"));
    return texts;
}

/// Sets the shown date dialog's day to `day` (in the month it shows) with
/// the keyboard and saves; false while no such dialog shows or the day does
/// not read back.
bool answerDateDialog(const QDate& day)
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* edit = dialog ? dialog->findChild<QDateEdit*>() : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!edit || !buttons || !edit->isEnabled())
        return false;
    // The day is the first section of the shipped date formats: the arrow
    // keys step it within the month.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(12, edit->height() / 2));
    QTest::keyClick(edit, Qt::Key_Home);
    const QDate shown = edit->date();
    if (shown.year() != day.year() || shown.month() != day.month())
        return false;
    for (int step = shown.day(); step != day.day(); step += step < day.day() ? 1 : -1)
        QTest::keyClick(edit, step < day.day() ? Qt::Key_Up : Qt::Key_Down);
    if (edit->date() != day)
        return false;
    QAbstractButton* save = buttons->button(QDialogButtonBox::Ok);
    UserSteps::later([save = QPointer<QAbstractButton>(save)] {
        if (save)
            QTest::mouseClick(save, Qt::LeftButton);
    });
    return true;
}

/// The patient's two dated scans, the later one first stored with the wrong
/// day: a follow-up as both paths to the comparison see it.
struct FollowUpScans {
    QDate firstDay {2026, 8, 20};
    QDate secondDay {2026, 11, 2};
    QDate correctedDay {2026, 11, 5}; // the day the second scan was really taken
    std::vector<CloudHeadScan> stored {
        storedHead("c4a1d7e0-5b2f-4c3e-9d1a-7e6f00000011", "elif_head_august.ply", firstDay, earlierHead()),
        storedHead("c4a1d7e0-5b2f-4c3e-9d1a-7e6f00000012", "elif_head_november.ply", secondDay, laterHead())};
    HeadFigures before = closedFormFigures(stored[0].head);
    HeadFigures after = closedFormFigures(stored[1].head);
};

/// The CVAI change as the timeline caption shows it.
QString timelineCvai(const HeadFigures& before, const HeadFigures& after)
{
    return QStringLiteral("CVAI %1→%2")
        .arg(QString::number(before.cvai, 'f', 1), QString::number(after.cvai, 'f', 1));
}

/// Loads the later scan into the first panel and the earlier into the
/// second through their cloud buttons, then waits for the timeline caption
/// to read the CVAI change of the closed forms with the "improving" verdict.
/// Returns the caption; null when the comparison has none.
QLabel* loadBothScansAndReadTheVerdict(PatientRun& patient, const HeadFigures& before, const HeadFigures& after)
{
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;
    patient.pickCloudScan(1, patient.scans[1]);
    if (testing::Test::HasFatalFailure())
        return nullptr;
    patient.pickCloudScan(2, patient.scans[0]);
    if (testing::Test::HasFatalFailure())
        return nullptr;
    auto* caption = run.program->find<QLabel>(QStringLiteral("timelineCaption"));
    EXPECT_NE(caption, nullptr) << "the comparison has no timeline caption";
    if (!caption)
        return nullptr;
    const QString expectedCvai = timelineCvai(before, after);
    // From a moderate asymmetry into the normal range: the verdict says so,
    // once the earlier head is measured at the newest head's widest level.
    const QString improving = cranialreport::reportText(cranialreport::uiLang(), "cri_improving");
    const bool verdict = run.program->waitUntil(
        [&] {
            return caption->isVisible() && caption->text().contains(expectedCvai)
                && caption->text().contains(improving);
        },
        90000);
    run.program->settle(500);
    flow.screenshot();
    std::printf("timeline: %s\n", qPrintable(caption->text()));
    EXPECT_TRUE(verdict) << "the timeline does not read " << expectedCvai.toStdString() << ": "
                         << caption->text().toStdString();
    EXPECT_TRUE(caption->text().contains(improving)) << caption->text().toStdString();
    return caption;
}

/// Corrects the date of the timeline's card `card` to `day` through the
/// card's menu and the date dialog, and waits for the backend's
/// mesh_uploads row of `scan` to carry it.
void correctTheScanDate(PatientRun& patient, int card, const CloudHeadScan& scan, const QDate& day)
{
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;
    auto* actions = run.program->find<QAbstractButton>(QStringLiteral("timelineCardActions%1").arg(card));
    ASSERT_NE(actions, nullptr) << "the scan's card has no actions";
    UserSteps dateEdit(
        {
            {"the card's menu offers the date",
                [card] { return clickShownMenuItem(QStringLiteral("timelineEditScanDate%1").arg(card)); }},
            {"the date dialog takes the day",
                [&] {
                    const bool shown = answerDateDialog(day);
                    if (shown)
                        flow.screenshot();
                    return shown;
                }},
        },
        20000);
    ASSERT_TRUE(flow.click(actions));
    ASSERT_TRUE(run.program->waitUntil([&] { return dateEdit.done(); }, 30000));
    ASSERT_TRUE(dateEdit.stuckAt().isEmpty()) << "stuck at: " << dateEdit.stuckAt().toStdString();
    QString stored;
    const bool written = run.program->waitUntil(
        [&] {
            const QJsonArray rows = testsupport::backendRowsAs(run.backend.baseUrl(), run.backend.anonKey(),
                run.backend.account(), run.backend.password(), QStringLiteral("mesh_uploads"),
                QStringLiteral("id=eq.%1&select=scan_date").arg(scan.uploadId));
            stored = rows.isEmpty() ? QString()
                                    : rows.first().toObject().value(QStringLiteral("scan_date")).toString();
            return stored == day.toString(Qt::ISODate);
        },
        15000);
    run.program->settle(500);
    flow.screenshot();
    EXPECT_TRUE(written) << "the backend holds the scan date " << stored.toStdString();
}

/// The comparison's part of a follow-up: both scans loaded and the verdict
/// read (step "compare-scans", begun by the caller), then the later scan's
/// date corrected (step "scan-date"), which leaves the verdict as it was.
void compareTheScansAndCorrectTheDate(PatientRun& patient, const FollowUpScans& days)
{
    QLabel* caption = loadBothScansAndReadTheVerdict(patient, days.before, days.after);
    if (testing::Test::HasFatalFailure() || !caption)
        return;
    patient.run->flow->step("scan-date");
    correctTheScanDate(patient, 1, patient.scans[1], days.correctedDay);
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(caption->text().contains(timelineCvai(days.before, days.after))) << caption->text().toStdString();
}

/// Presses the report button `report` (the file and message dialogs'
/// answers queued by the caller), works through `user`'s steps (the menu,
/// the record page) and waits for `pdf` to be written. A window the steps
/// do not expect is closed after three minutes, so the run fails instead of
/// waiting in it. Whether the report was written.
bool writeTheReport(PatientRun& patient, QAbstractButton* report, std::deque<UserSteps::Step> user, const QString& pdf)
{
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;
    EXPECT_NE(report, nullptr) << "no report button";
    if (!report)
        return false;
    user.push_back({"the report is written", [&pdf] { return QFileInfo(pdf).size() > 0; }});
    UserSteps writeReport(std::move(user), 180000);
    EXPECT_TRUE(flow.click(report));
    EXPECT_TRUE(run.program->waitUntil([&] { return writeReport.done(); }, 190000));
    run.program->settle(1000);
    flow.screenshot();
    EXPECT_TRUE(writeReport.stuckAt().isEmpty())
        << "stuck at: " << writeReport.stuckAt().toStdString() << "; asked " << run.program->dialogs().asked.size();
    return QFileInfo(pdf).size() > 0;
}

/// The user's step on the report's record page: the registry's patient fills
/// it, a missing name is typed; `name` then holds the name it saves.
UserSteps::Step answerTheRecordPage(ProgramFlow& flow, QString& name)
{
    return {"the record page takes the patient's name", [&flow, &name] {
                if (!flow.quickItem(QStringLiteral("tutorial.cranialReport.patientSaveBtn")))
                    return false;
                QQuickItem* field = flow.quickItem(QStringLiteral("tutorial.cranialReport.patientNameInput"));
                if (!field)
                    return false;
                if (field->property("text").toString().trimmed().isEmpty()
                    && !flow.typeIntoChrome(QStringLiteral("tutorial.cranialReport.patientNameInput"), name))
                    return false;
                name = field->property("text").toString();
                flow.screenshot();
                UserSteps::later(
                    [&flow] { flow.pressChrome(QStringLiteral("tutorial.cranialReport.patientSaveBtn")); });
                return true;
            }};
}

/// The text of `pdf` (pdftotext, laid out), the file kept beside the
/// screenshots as `keptName` to be looked at page by page.
QString keptPdfText(const QString& pdf, const QString& keptName)
{
    const QString kept
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("clinic-screens/") + keptName);
    QFile::remove(kept);
    QFile::copy(pdf, kept);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

/// A report's text on the follow-up carries the scans' two days (the
/// corrected one in place of the upload's), the CVAI and CI before and after
/// ("6.2 %", "6.2%" or "6.2→") and their changes ("Δ -4.3") at the report's
/// one decimal, and the record page's name.
void expectTheFollowUpFigures(const QString& content, const FollowUpScans& days, const QString& name)
{
    const HeadFigures& before = days.before;
    const HeadFigures& after = days.after;
    for (const QDate& day : {days.firstDay, days.correctedDay})
        EXPECT_TRUE(showsAny(content, shownDate(day)))
            << "the report lacks the scan date " << qPrintable(day.toString(Qt::ISODate));
    EXPECT_FALSE(showsAny(content, shownDate(days.secondDay))) << "the report keeps the uncorrected date";
    const struct {
        const char* what;
        QStringList shown;
    } figures[] = {
        {"CVAI before", shownFigure(before.cvai)},
        {"CVAI after", shownFigure(after.cvai)},
        {"CVAI change", shownFigure(after.cvai - before.cvai, true)},
        {"CI before", shownFigure(before.ci)},
        {"CI after", shownFigure(after.ci)},
        {"CI change", shownFigure(after.ci - before.ci, true)},
    };
    for (const auto& figure : figures) {
        QStringList printed;
        for (const QString& text : figure.shown)
            printed << text + QStringLiteral(" %") << text + QStringLiteral("%") << text + QStringLiteral("→")
                    << QStringLiteral("Δ ") + text;
        EXPECT_TRUE(showsAny(content, printed))
            << figure.what << " " << figure.shown.first().toStdString() << " is not in the report";
    }
    EXPECT_TRUE(content.contains(name)) << "the record page's name is not in the report";
    if (testing::Test::HasFailure())
        std::printf("report:\n%s\n", qPrintable(content));
}

} // namespace

TEST(ClinicWorkflowEndToEndFollowUp, TwoDatedCloudScansGiveTheTimelineVerdictAndTheFollowUpReport)
{
    const FollowUpScans days;
    PatientRun patient(days.stored);
    std::printf("closed forms: CI %.2f -> %.2f, CVAI %.2f -> %.2f\n", days.before.ci, days.after.ci,
        days.before.cvai, days.after.cvai);
    patient.openThePatientsHeadWorkspace();
    if (HasFatalFailure())
        return;
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;

    flow.step("compare-scans");
    patient.goToStepByItsDot(QStringLiteral("head_compare"));
    if (HasFatalFailure())
        return;
    compareTheScansAndCorrectTheDate(patient, days);
    if (HasFatalFailure())
        return;

    flow.step("follow-up-report");
    const QString pdf = patient.folder.filePath(QStringLiteral("elif-follow-up.pdf"));
    run.program->dialogs().buttonAnswers.push_back(QMessageBox::Yes); // the automatic summary goes in
    run.program->dialogs().fileAnswers.push_back(pdf);
    QString name = QStringLiteral("Elif Yilmaz"); // the record page's name, as it is saved
    if (!writeTheReport(patient,
            run.program->find<QAbstractButton>(QStringLiteral("tutorial.headCompare.exportPdfButton")),
            {{"the report menu offers the follow-up",
                 [] { return clickShownMenuItem(QStringLiteral("headCompareMenuFollowUpReport")); }},
                answerTheRecordPage(flow, name)},
            pdf))
        return;
    expectTheFollowUpFigures(keptPdfText(pdf, QStringLiteral("follow-up-report.pdf")), days, name);
    flow.reportStalls();
}

// The same follow-up through the welcome page's comparison of the patient's
// scans ("Compare Models"). The page's one report button writes, for two
// loaded scans, the two-scan comparison report (the follow-up report from
// three on), and its parent summary beside it.
TEST(ClinicWorkflowEndToEndCompareModels, TheWelcomePagesComparisonGivesTheVerdictAndTheComparisonReport)
{
    const QString compareCard = QStringLiteral("Compare Models");
    const FollowUpScans days;
    PatientRun patient(days.stored);
    patient.selectThePatientOnTheWelcomePage(compareCard);
    if (HasFatalFailure())
        return;
    SignedOutProgram& run = *patient.run;
    ProgramFlow& flow = *run.flow;

    flow.step("open-comparison");
    // The card follows the workspaces' cards, below the page's fold.
    ASSERT_TRUE(flow.scrollChromeIntoView(QStringLiteral("workspaceCard:") + compareCard));
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("workspaceCard:") + compareCard));
    const bool opened = run.program->waitUntil(
        [&] {
            auto* page = run.program->find<QWidget>(QStringLiteral("modelCompareWorkspace"));
            return page && page->isVisible();
        },
        20000);
    run.program->settle(500);
    flow.screenshot();
    ASSERT_TRUE(opened) << "the welcome page's card did not open the comparison";

    flow.step("compare-scans");
    compareTheScansAndCorrectTheDate(patient, days);
    if (HasFatalFailure())
        return;

    flow.step("comparison-report");
    const QString pdf = patient.folder.filePath(QStringLiteral("elif-comparison.pdf"));
    run.program->dialogs().fileAnswers.push_back(pdf);
    QString name = QStringLiteral("Elif Yilmaz");
    if (!writeTheReport(patient, run.program->find<QAbstractButton>(QStringLiteral("cmpReportButton")),
            {answerTheRecordPage(flow, name)}, pdf))
        return;
    EXPECT_TRUE(QFileInfo::exists(patient.folder.filePath(QStringLiteral("elif-comparison_parent.pdf"))))
        << "no parent summary beside the report";
    expectTheFollowUpFigures(keptPdfText(pdf, QStringLiteral("comparison-report.pdf")), days, name);
    flow.reportStalls();
}

#pragma once

#include "support/EventRecorder.h"
#include "support/LimbFlowSteps.h"
#include "support/ProgramFlow.h"
#include "support/PatientRecordSteps.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"
#include "support/ScoliosisE2ETorso.h"

#include "scene/Lang.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "scene/ToolClickEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisOverlayStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCleanPolyData.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>

// What the scoliosis end-to-end suites share: the torso opened from the
// import page and how the import moved it, the landmark picks by click, the
// panel's texts read as a user reads them, and an exported STL read back.
namespace scoliosis_e2e {

using testsupport::ProgramFlow;
using testsupport::ProgramHarness;
using testsupport::ScoliosisE2ETorso;
using Vec3 = std::array<double, 3>;

inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;

inline Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vec3 unit(const Vec3& v)
{
    const double n = std::hypot(v[0], v[1], v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

/// A rigid move: p -> turn p + shift.
struct RigidMove {
    std::array<Vec3, 3> turn {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec3 shift {0, 0, 0};

    Vec3 turned(const Vec3& v) const
    {
        Vec3 out {};
        for (std::size_t r = 0; r < 3; ++r)
            out[r] = turn[r][0] * v[0] + turn[r][1] * v[1] + turn[r][2] * v[2];
        return out;
    }
    Vec3 operator()(const Vec3& p) const
    {
        const Vec3 t = turned(p);
        return {t[0] + shift[0], t[1] + shift[1], t[2] + shift[2]};
    }
};

/// The rigid move that takes the points of `from` onto those of `to` (the
/// same points in the same order, moved), from three of them.
inline RigidMove rigidMoveBetween(vtkPolyData* from, vtkPolyData* to)
{
    const vtkIdType n = from->GetNumberOfPoints();
    const auto frameOf = [n](vtkPolyData* mesh) {
        Vec3 a, b, c;
        mesh->GetPoint(0, a.data());
        mesh->GetPoint(n / 3, b.data());
        mesh->GetPoint(2 * n / 3, c.data());
        const Vec3 e0 = unit(minus(b, a));
        const Vec3 w = minus(c, a);
        const double along = w[0] * e0[0] + w[1] * e0[1] + w[2] * e0[2];
        const Vec3 e1 = unit({w[0] - along * e0[0], w[1] - along * e0[1], w[2] - along * e0[2]});
        const Vec3 e2 {
            e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
        return std::array<Vec3, 4> {e0, e1, e2, a};
    };
    const auto f = frameOf(from), t = frameOf(to);
    RigidMove move;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            move.turn[r][c] = t[0][r] * f[0][c] + t[1][r] * f[1][c] + t[2][r] * f[2][c];
    move.shift = minus(t[3], move.turned(f[3]));
    return move;
}

/// The program, the torso and what a user's hands and eyes need on them.
class TorsoFlow {
public:
    TorsoFlow(ProgramHarness& program, ProgramFlow& flow, const ScoliosisE2ETorso& torso)
        : program_(program)
        , flow_(flow)
        , torso_(torso)
        , picks_(*program.bus())
    {
        picks_.watch<ScoliosisPointPickedEvent>("pick");
    }

    /// Writes the torso in its scanner pose and opens it from the import page
    /// of a fresh "Scoliosis" workspace; remembers how the import moved it.
    /// `beforeScan`, when given, runs in the workspace before the scan is
    /// opened and ends back on the import page.
    bool openTorso(const QString& fileName, const std::function<void()>& beforeScan = {})
    {
        scan_ = written_ ? written_ : torso_.scan();
        if (beforeScan) {
            flow_.step("open-workspace");
            WorkspaceTemplate* workspace
                = program_.started() ? program_.openWorkspace(QStringLiteral("Scoliosis")) : nullptr;
            if (!workspace)
                return false;
            workspace->window()->resize(1600, 1000); // as the other runs have it
            program_.settle(300); // the step rail laid out again
            flow_.screenshot();
            beforeScan();
            if (!flow_.goToStep(QStringLiteral("import")))
                return false;
            flow_.step("import");
            if (!program_.openScanFromImportPage(ProgramHarness::writeScan(scan_, fileName)))
                return false;
        } else if (!testsupport::openWorkspaceWithScan(
                       program_, flow_, QStringLiteral("Scoliosis"), scan_, fileName)) {
            return false;
        }
        vtkPolyData* loaded = flow_.mesh();
        if (!loaded || loaded->GetNumberOfPoints() != scan_->GetNumberOfPoints())
            return false;
        // The import centres the scan and may turn it onto its principal
        // axes; the points keep their order, so three of them give the move.
        // A scan in metres is converted on loading: the move is from its
        // points in millimetres.
        vtkSmartPointer<vtkPolyData> inMm = scan_;
        if (fileUnitMm_ != 1.0) {
            inMm = vtkSmartPointer<vtkPolyData>::New();
            auto points = vtkSmartPointer<vtkPoints>::New();
            points->SetDataTypeToDouble();
            for (vtkIdType i = 0; i < scan_->GetNumberOfPoints(); ++i) {
                double p[3];
                scan_->GetPoint(i, p);
                points->InsertNextPoint(fileUnitMm_ * p[0], fileUnitMm_ * p[1], fileUnitMm_ * p[2]);
            }
            inMm->SetPoints(points);
        }
        imported_ = rigidMoveBetween(inMm, loaded);
        const vtkIdType n = loaded->GetNumberOfPoints();
        Vec3 last, lastWritten;
        loaded->GetPoint(n - 1, last.data());
        inMm->GetPoint(n - 1, lastWritten.data());
        const Vec3 off = minus(onImported(lastWritten), last);
        const double moved = std::hypot(off[0], off[1], off[2]);
        EXPECT_LT(moved, 1e-3) << "the import moved the scan by more than a rigid move";
        return moved < 1e-3;
    }

    /// Writes `scan` instead of the torso's own, its coordinates in units of
    /// `fileUnitMm` millimetres (1000: metres); the torso still says where
    /// its landmarks are.
    void writeInstead(vtkSmartPointer<vtkPolyData> scan, double fileUnitMm)
    {
        written_ = std::move(scan);
        fileUnitMm_ = fileUnitMm;
    }

    /// A point of the written scan where the import put it.
    Vec3 onImported(const Vec3& p) const { return imported_(p); }
    /// A point of the aligned torso where the opened, unaligned scan shows it.
    Vec3 onOpenedScan(const Vec3& p) const { return onImported(torso_.toScan(p)); }
    Vec3 directionOnOpenedScan(const Vec3& n) const
    {
        return imported_.turned(minus(torso_.toScan(n), torso_.toScan({0, 0, 0})));
    }

    /// Arms landmark `index` (0 C7, 1 ASIS-L, 2 ASIS-R) with its button, turns
    /// the view to it and clicks it on the torso. The point the program picked.
    std::optional<Vec3> pickLandmark(int index)
    {
        static const char* const kButtons[]
            = {"tutorial.scoliosis.lmC7", "tutorial.scoliosis.lmAsisL", "tutorial.scoliosis.lmAsisR"};
        auto* button = flow_.byTutorialId<QPushButton>(QString::fromLatin1(kButtons[index]));
        // After a pick the page arms the next landmark of the three by itself.
        if (button && !button->isChecked() && !flow_.click(button))
            button = nullptr;
        if (!button || !program_.waitUntil([&] { return button->isChecked(); }, 3000)) {
            ADD_FAILURE() << "landmark " << index << " could not be armed";
            return std::nullopt;
        }
        program_.settle(300); // the landmark's camera
        const Vec3 at = torso_.landmark(index);
        const Vec3 p = onOpenedScan(at);
        const Vec3 n = directionOnOpenedScan(surfaceNormal(index));
        if (!testsupport::bringIntoView(program_, p, n)) {
            ADD_FAILURE() << "could not turn the view towards landmark " << index;
            return std::nullopt;
        }
        const std::size_t before = picks_.all<ScoliosisPointPickedEvent>().size();
        if (!program_.clickOn(program_.viewport(), flow_.onScreen(p)))
            return std::nullopt;
        if (!program_.waitUntil(
                [&] { return picks_.all<ScoliosisPointPickedEvent>().size() > before; }, 5000))
            return std::nullopt;
        const Vec3 got = picks_.all<ScoliosisPointPickedEvent>().back().point;
        std::printf("[landmark %d] facing %.2f at pixel (%d, %d)\n", index,
            testsupport::cameraFacing(program_, p, n), flow_.onScreen(p).x(), flow_.onScreen(p).y());
        std::printf("[landmark %d] expected (%.2f, %.2f, %.2f), picked (%.2f, %.2f, %.2f)\n", index, p[0],
            p[1], p[2], got[0], got[1], got[2]);
        return got;
    }

    /// Outward normal of the aligned torso at landmark `index`.
    Vec3 surfaceNormal(int index) const
    {
        if (index == 0)
            return {0.0, -1.0, 0.0};
        const Vec3 p = torso_.landmark(index);
        // The front ellipse x = a cos t, y = b sin t at z = 0: half axes 140 and 95.
        return unit({p[0] / (140.0 * 140.0), p[1] / (95.0 * 95.0), 0.0});
    }

    /// Centre of the marker sphere of landmark `index` in the view; nullopt without one.
    std::optional<Vec3> markerCentre(int index) const
    {
        vtkRenderer* renderer = program_.viewport()->sceneLayer()->renderer();
        const scoliosis::Rgb colour = scoliosis::landmarkMarkerColour(static_cast<unsigned>(index));
        vtkActorCollection* actors = renderer->GetActors();
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor()) {
            double c[3];
            actor->GetProperty()->GetColor(c);
            auto* data
                = actor->GetMapper() ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()) : nullptr;
            if (!data || std::abs(c[0] - colour[0]) > 1e-9 || std::abs(c[1] - colour[1]) > 1e-9
                || std::abs(c[2] - colour[2]) > 1e-9 || data->GetNumberOfPoints() > 2000)
                continue;
            double b[6];
            data->GetBounds(b);
            return Vec3 {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
        }
        return std::nullopt;
    }

    /// The text of the field labelled with translation key `labelKey` in the
    /// form of the group box with tutorial id `boxId`.
    QString formField(const QString& boxId, const char* labelKey) const
    {
        auto* value = qobject_cast<QLabel*>(formFieldWidget(flow_.byTutorialId<QGroupBox>(boxId), labelKey));
        return value ? value->text() : QString();
    }

    /// The field widget of the row labelled with translation key `labelKey` in
    /// the form layout of `box`; null when there is none.
    static QWidget* formFieldWidget(QWidget* box, const char* labelKey)
    {
        auto* form = box ? qobject_cast<QFormLayout*>(box->layout()) : nullptr;
        for (int row = 0; form && row < form->rowCount(); ++row) {
            auto* label = form->itemAt(row, QFormLayout::LabelRole);
            auto* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* name = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (name && field && name->text() == Lang::tr(labelKey))
                return field->widget();
        }
        return nullptr;
    }

    /// The first number in `text` (the page writes one decimal); NaN without one.
    static double firstNumber(const QString& text)
    {
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("-?\\d+(?:[.,]\\d+)?")).match(text);
        return m.hasMatch() ? m.captured(0).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : NAN;
    }

    /// The texts of the shown labels inside the widget with tutorial id `id`, joined.
    QString labelsIn(const QString& id) const
    {
        QString out;
        if (auto* box = flow_.byTutorialId<QWidget>(id))
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible())
                    out += label->text() + QLatin1Char('\n');
        return out;
    }

    /// Whether a shown label of the clinical panel contains `text`.
    bool panelShows(const QString& text) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (const QLabel* label : top->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(text))
                    return true;
        return false;
    }

    /// Shown actors whose surface has as many points as the scan (the scan and its overlaid copies).
    std::size_t scanCopiesShown() const
    {
        const vtkIdType points = flow_.mesh() ? flow_.mesh()->GetNumberOfPoints() : -1;
        std::size_t count = 0;
        vtkActorCollection* actors = program_.viewport()->sceneLayer()->renderer()->GetActors();
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor()) {
            auto* data
                = actor->GetMapper() ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()) : nullptr;
            if (data && actor->GetVisibility() && data->GetNumberOfPoints() == points)
                ++count;
        }
        return count;
    }

    vtkPolyData* scanOnScreen() const { return flow_.mesh(); }
    const ScoliosisE2ETorso& torso() const { return torso_; }

private:
    ProgramHarness& program_;
    ProgramFlow& flow_;
    const ScoliosisE2ETorso& torso_;
    testsupport::EventRecorder picks_;
    vtkSmartPointer<vtkPolyData> scan_;
    vtkSmartPointer<vtkPolyData> written_;
    double fileUnitMm_ = 1.0;
    RigidMove imported_;
};

/// On the landmark page: C7, ASIS-L and ASIS-R picked with their buttons and
/// clicks (screenshots after the first two); the third pick aligns the scan
/// by itself. `picked`: the points the program picked, in that order.
inline void pickTripletAndAlign(
    ProgramHarness& program, ProgramFlow& flow, TorsoFlow& work, std::array<Vec3, 3>& picked)
{
    const std::vector<double> unaligned = testsupport::pointCoordinates(work.scanOnScreen());
    for (int index = 0; index < 3; ++index) {
        const std::optional<Vec3> p = work.pickLandmark(index);
        ASSERT_TRUE(p.has_value()) << "landmark " << index << " was not picked";
        picked[std::size_t(index)] = *p;
        if (index < 2)
            flow.screenshot();
    }
    ASSERT_TRUE(program.waitUntil(
        [&] { return testsupport::pointCoordinates(work.scanOnScreen()) != unaligned; }, 10000))
        << "the third pick did not align the scan";
    program.settle(300);
    flow.screenshot();
}

/// An STL read back with its corners joined.
inline vtkSmartPointer<vtkPolyData> readStlJoined(const QString& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.toUtf8().constData());
    vtkNew<vtkCleanPolyData> joined;
    joined->SetInputConnection(reader->GetOutputPort());
    joined->Update();
    vtkSmartPointer<vtkPolyData> out = joined->GetOutput();
    return out;
}

/// Answers every patient record dialog the program shows with `name`, from a
/// timer (the report flow runs the dialog modally); counts the answers.
class RecordAnswers {
public:
    explicit RecordAnswers(const QString& name)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, name] {
            if (qobject_cast<CranialPatientRecordDialog*>(QApplication::activeModalWidget())) {
                ++answered;
                testsupport::acceptPatientRecord(name)(
                    *qobject_cast<QDialog*>(QApplication::activeModalWidget()));
            }
        });
        timer_.start(100);
    }
    int answered = 0;

private:
    QTimer timer_;
};

/// The shown report progress dialogs (the program's windows and their children).
inline std::vector<CranialReportProgressDialog*> shownReportProgress()
{
    std::vector<CranialReportProgressDialog*> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<CranialReportProgressDialog*> found = top->findChildren<CranialReportProgressDialog*>();
        if (auto* self = qobject_cast<CranialReportProgressDialog*>(top))
            found.append(self);
        for (CranialReportProgressDialog* dialog : found)
            if (dialog->isVisible())
                shown.push_back(dialog);
    }
    return shown;
}

/// The STL at `path` as written, its triangles' coincident corners joined
/// (an STL stores every triangle's own), so edges can be counted.
/// Where the program writes the report of an export to `exportPath`.
inline QString reportBeside(const QString& exportPath)
{
    return exportPath.chopped(4) + Lang::tr("scg_file_report_suffix"); // without ".stl"
}

/// Waits for the report the program writes after an export to `exportPath`
/// and closes the report's progress dialog, which stays with the written
/// file. The report's path; empty when none came.
inline QString waitForReportBeside(ProgramHarness& program, const QString& exportPath)
{
    const QString pdf = reportBeside(exportPath);
    const bool written = program.waitUntil(
        [&] {
            const auto shown = shownReportProgress();
            return QFile::exists(pdf) && !shown.empty()
                && std::all_of(shown.begin(), shown.end(), [](auto* d) { return d->showsFinalState(); });
        },
        120000);
    for (CranialReportProgressDialog* dialog : shownReportProgress())
        dialog->close();
    program.settle(200);
    return written ? pdf : QString();
}

/// The text of a PDF by `pdftotext -layout`, pages ended by form feeds.
inline QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput());
}

/// The MT row of the analysis page's curve table, read from its text.
struct CurveRow {
    double cobb = NAN;
    QString upper, lower, apex, side;
};

inline std::optional<CurveRow> mainThoracicRow(const QString& html)
{
    const QString name = Lang::tr("scg_rx_mt").toHtmlEscaped();
    const QRegularExpression row(QRegularExpression::escape(name)
        + QStringLiteral("</td><td><b>([\\d.,]+)°</b>.*?</td><td>(\\w+)–(\\w+) · (\\w+) (\\w+)"));
    const QRegularExpressionMatch m = row.match(html);
    if (!m.hasMatch())
        return std::nullopt;
    CurveRow out;
    out.cobb = TorsoFlow::firstNumber(m.captured(1));
    out.upper = m.captured(2);
    out.lower = m.captured(3);
    out.apex = m.captured(4);
    out.side = m.captured(5);
    return out;
}

/// ATR and rib hump of the line under the table.
inline std::optional<std::pair<double, double>> atrAndHump(const QString& html)
{
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("ATR <b>([\\d.,]+)°</b> · [^\\d]*([\\d.,]+)")).match(html);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(TorsoFlow::firstNumber(m.captured(1)), TorsoFlow::firstNumber(m.captured(2)));
}

/// The analysis page with its curve table filled (the analysis runs on
/// entry, or on its button when it did not).
inline void showCurveTable(ProgramHarness& program, ProgramFlow& flow, QLabel*& table)
{
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_analysis")));
    table = flow.byTutorialId<QLabel>(QStringLiteral("tutorial.scoliosis.surfaceTable"));
    ASSERT_NE(table, nullptr);
    if (!mainThoracicRow(table->text()))
        ASSERT_TRUE(
            flow.click(flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.analyzeButton"))));
    ASSERT_TRUE(program.waitUntil([&] { return mainThoracicRow(table->text()).has_value(); }, 20000))
        << "no curve table: " << table->text().toStdString();
    flow.screenshot();
}

/// On the final page: the brace exported with its button to `fileName` in
/// the temporary folder (an earlier file and report removed first). The
/// path when the program wrote it within `waitMs`, else empty. The caller
/// answers the patient record the report after it asks for.
inline QString exportBraceStl(ProgramHarness& program, ProgramFlow& flow, const QString& fileName, int waitMs = 60000)
{
    auto* exportStl = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.exportStlButton"));
    EXPECT_NE(exportStl, nullptr);
    if (!exportStl)
        return {};
    const QString stlPath = QDir::temp().filePath(fileName);
    QFile::remove(stlPath);
    QFile::remove(reportBeside(stlPath));
    EXPECT_TRUE(program.waitUntil([&] { return exportStl->isEnabled(); }, 10000));
    program.dialogs().fileAnswers.push_back(stlPath);
    QTest::mouseClick(exportStl, Qt::LeftButton);
    return program.waitUntil([&] { return QFile::exists(stlPath); }, waitMs) ? stlPath : QString();
}

} // namespace scoliosis_e2e

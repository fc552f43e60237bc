/*
 * Drives a ScoliosisClinicalPanel through its named child widgets and checks what it sends and
 * what it shows. Edits to the clinical inputs start a debounce timer, which the tests end by hand
 * so that the resulting clinicalDataChanged signal can be read at once. In the other direction,
 * setAnalysis, setVisits and the clear calls push data in, and the tests read back inputs, label
 * markup, table cells and button states. The fixtures build a fresh panel for each test, but the
 * language and the remembered patient key live in shared singletons and outlast it. The last tests
 * check the trend chart's scale functions by number and its drawing by pixel.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "shell/QmlBridge.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/components/scoliosis/ScoliosisVisitTrendWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using scoliosis::ui::ScoliosisClinicalPanel;

/// Reaches the clinical debounce so that tests run it by its own timeout.
class AnalysisPanel : public ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::clinicalTimer_;

    /// Ends a pending debounce now, as its timeout would; false when none was pending.
    bool fireClinicalTimer()
    {
        // The false result lets sent() fail when an edit did not start the debounce, and lets a
        // cleanup call run without harm when nothing is pending.
        if (!clinicalTimer_.isActive())
            return false;
        // Stopping comes first so that the real timeout cannot fire a second time later, and so
        // that the slots run with the timer inactive. QTimer's timeout is a private signal that
        // outside code cannot emit directly, hence the call by name. The direct connection type
        // emits it before this function returns, so a spy can be read on the next line.
        clinicalTimer_.stop();
        QMetaObject::invokeMethod(&clinicalTimer_, "timeout", Qt::DirectConnection);
        return true;
    }

    // A wrong object name is reported with that name through EXPECT, because ASSERT cannot be used
    // in a function that returns a value. The null pointer still goes back to the caller.
    template <typename T> T* child(const QString& name) const
    {
        T* found = findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    template <typename T> T* child(const char* name) const { return child<T>(QString::fromLatin1(name)); }
    /// The input of radiograph region 0-2 whose object name begins with `prefix`.
    template <typename T> T* rx(const char* prefix, int region) const
    {
        return child<T>(QString::fromLatin1(prefix) + QString::number(region));
    }
    QCheckBox* rxCheck(int region) const { return rx<QCheckBox>("scoliosisRxCheck", region); }
    QDoubleSpinBox* rxCobb(int region) const { return rx<QDoubleSpinBox>("scoliosisRxCobb", region); }
    QComboBox* rxApex(int region) const { return rx<QComboBox>("scoliosisRxApex", region); }
    QComboBox* rxSide(int region) const { return rx<QComboBox>("scoliosisRxSide", region); }
    // Returns the label's raw markup, which is what tests need when they check colours, cell
    // borders or an exact state text.
    QString labelText(const char* name) const { return child<QLabel>(name)->text(); }
    /// What a rich-text label reads as on screen.
    QString shownText(const char* name) const
    {
        // Parsing the markup drops tags and resolves entities, so an escaped less-than sign comes
        // back as the plain character and text split over several tags reads as one run.
        QTextDocument doc;
        doc.setHtml(labelText(name));
        return doc.toPlainText();
    }
};

class ScoliosisAnalysisPageTest : public ::testing::Test {
protected:
    // Many expectations are literal English texts, so each test starts from English whatever
    // language an earlier one left in the shared bridge. The panel member is already built when
    // this body runs.
    ScoliosisAnalysisPageTest() { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }

    // Ends the debounce and hands over the one signal it must cause. Several edits before the call
    // count as one sending, so a size of 2 would mean that an edit had bypassed the timer. Taking
    // the entry out leaves the spy empty for the next call in the same test. When nothing was
    // sent, the default data lets the test go on to report its own mismatches.
    scoliosis::ClinicalData sent()
    {
        EXPECT_TRUE(panel.fireClinicalTimer());
        EXPECT_EQ(spy.size(), 1);
        return spy.isEmpty() ? scoliosis::ClinicalData {}
                             : spy.takeLast().at(0).value<scoliosis::ClinicalData>();
    }

    // The panel must stay declared before the spy: the spy's initialiser takes the panel's
    // address, and members are built in order of declaration and destroyed in reverse.
    AnalysisPanel panel;
    QSignalSpy spy {&panel, &ScoliosisClinicalPanel::clinicalDataChanged};
};

// --- clinical inputs -----------------------------------------------------------

TEST_F(ScoliosisAnalysisPageTest, TypingAMainThoracicCobbChecksItsRowAndSendsOneCurveAfterTheDebounce)
{
    // Only the Cobb angle is entered. The row's check mark, apex, side and end vertebrae all have
    // to come from the panel itself.
    panel.rxCobb(1)->setValue(32.0);
    EXPECT_TRUE(panel.rxCheck(1)->isChecked());
    // Nothing may be sent yet, since no event loop has run and the 350 ms debounce is still
    // pending.
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(panel.clinicalTimer_.interval(), 350);

    const scoliosis::ClinicalData clinical = sent();
    ASSERT_EQ(clinical.radiographCurves.size(), 1u);
    const scoliosis::RadiographCurve& curve = clinical.radiographCurves[0];
    EXPECT_EQ(curve.region, scoliosis::CurveRegion::MainThoracic);
    EXPECT_DOUBLE_EQ(curve.cobb, 32.0);
    // Levels are numbered down the spine, T1 as 1 to T12 as 12, then L1 as 13 to L5 as 17. This
    // row's preselected apex is T8, and the end vertebrae lie three levels either side: 8 - 3 = 5
    // (T5) and 8 + 3 = 11 (T11).
    EXPECT_EQ(curve.apex, 8);
    EXPECT_EQ(curve.upper, 5);
    EXPECT_EQ(curve.lower, 11);
    EXPECT_TRUE(curve.convexRight);
    // Untouched inputs send the model's "unknown".
    EXPECT_DOUBLE_EQ(clinical.kyphosis, -1.0);
    EXPECT_DOUBLE_EQ(clinical.lordosis, -1.0);
    // Risser and the Rigo override use -1 for unknown because 0 is a real choice in both lists,
    // while Sanders uses 0.
    EXPECT_EQ(clinical.risser, -1);
    EXPECT_EQ(clinical.sanders, 0);
    EXPECT_EQ(clinical.rigoOverride, -1);
    EXPECT_EQ(clinical.sex, scoliosis::PatientSex::Unknown);
}

TEST_F(ScoliosisAnalysisPageTest, EndVertebraeStayWithinT1ToL5)
{
    struct Case {
        int region;
        int apex;
        int upper;
        int lower;
        bool right; ///< the row's preselected side
    };
    // Each end is the apex plus or minus three levels, held within 1 to 17. Apex 2 gives -1 and 5,
    // so the upper end becomes 1; apex 16 gives 13 and 19, so the lower end becomes 17. The last
    // two rows put the apex itself on the limit, where one end coincides with it.
    const Case cases[] = {
        {0, 2, 1, 5, true}, // T2: not below T1
        {2, 16, 13, 17, false}, // L4: not beyond L5
        {1, 1, 1, 4, true},
        {2, 17, 14, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apex);
        QComboBox* apex = panel.rxApex(c.region);
        // The apex is chosen by its level number and not by its position, so the test does not
        // depend on which level each region's list begins with.
        apex->setCurrentIndex(apex->findData(c.apex));
        panel.rxCobb(c.region)->setValue(20.0);
        const scoliosis::ClinicalData clinical = sent();
        ASSERT_EQ(clinical.radiographCurves.size(), 1u);
        EXPECT_EQ(clinical.radiographCurves[0].upper, c.upper);
        EXPECT_EQ(clinical.radiographCurves[0].lower, c.lower);
        EXPECT_EQ(clinical.radiographCurves[0].convexRight, c.right);
        // Puts the row back so that the next case again sends exactly one curve. The box is
        // unchecked after the Cobb angle is reset because a Cobb edit can itself change the check
        // mark. The debounce these edits start is then ended and its signal dropped, otherwise the
        // next sent() would count it too.
        panel.rxCobb(c.region)->setValue(0.0);
        panel.rxCheck(c.region)->setChecked(false);
        panel.fireClinicalTimer();
        spy.clear();
    }
}

TEST_F(ScoliosisAnalysisPageTest, RowsWithoutAPositiveCobbAndZeroSagittalAnglesAreSentAsUnknown)
{
    panel.rxCheck(0)->setChecked(true); // checked, Cobb still 0
    panel.rxCobb(2)->setValue(18.0);
    // Index 0 is the right side. It replaces this row's preselected left, so the curve that is
    // sent shows that the user's choice wins.
    panel.rxSide(2)->setCurrentIndex(0);
    QDoubleSpinBox* kyphosis = panel.child<QDoubleSpinBox>("scoliosisKyphosisSpin");
    // Going up to 40 and back makes the zero a real edit, as setting a spin box to the value it
    // already holds emits no change. An angle returned to 0 must count as unknown again and be
    // sent as -1, not as a measured 0°.
    kyphosis->setValue(40.0);
    kyphosis->setValue(0.0);
    EXPECT_EQ(kyphosis->text(), QStringLiteral("unknown"));
    panel.child<QDoubleSpinBox>("scoliosisLordosisSpin")->setValue(45.0);

    const scoliosis::ClinicalData clinical = sent();
    ASSERT_EQ(clinical.radiographCurves.size(), 1u);
    EXPECT_EQ(clinical.radiographCurves[0].region, scoliosis::CurveRegion::ThoracolumbarLumbar);
    EXPECT_TRUE(clinical.radiographCurves[0].convexRight);
    EXPECT_DOUBLE_EQ(clinical.kyphosis, -1.0);
    EXPECT_DOUBLE_EQ(clinical.lordosis, 45.0);
}

TEST_F(ScoliosisAnalysisPageTest, GrowthDataAndTheRigoChoiceAreSentByTheirItemData)
{
    panel.child<QDoubleSpinBox>("scoliosisAgeSpin")->setValue(12.5);
    panel.child<QComboBox>("scoliosisSexCombo")->setCurrentIndex(1);
    QComboBox* risser = panel.child<QComboBox>("scoliosisRisserCombo");
    // Risser 0 is a real grade and must arrive as 0, distinct from the -1 of an untouched list.
    // The Rigo choice with item data 0 below makes the same distinction.
    risser->setCurrentIndex(risser->findData(0));
    // Position and stage agree in this list, since its first item stands for unknown and is sent
    // as 0. Index 3 is therefore stage 3.
    panel.child<QComboBox>("scoliosisSandersCombo")->setCurrentIndex(3);
    panel.child<QComboBox>("scoliosisMenarcheCombo")->setCurrentIndex(2);
    panel.child<QSpinBox>("scoliosisMenarcheMonthsSpin")->setValue(6);
    panel.child<QCheckBox>("scoliosisPriorTreatmentCheck")->setChecked(true);
    QComboBox* rigo = panel.child<QComboBox>("scoliosisRigoOverrideCombo");
    rigo->setCurrentIndex(rigo->findData(0));

    const scoliosis::ClinicalData clinical = sent();
    EXPECT_TRUE(clinical.radiographCurves.empty());
    EXPECT_DOUBLE_EQ(clinical.age, 12.5);
    EXPECT_EQ(clinical.sex, scoliosis::PatientSex::Female);
    EXPECT_EQ(clinical.risser, 0);
    EXPECT_EQ(clinical.sanders, 3);
    EXPECT_EQ(clinical.menarche, scoliosis::MenarcheStatus::Occurred);
    EXPECT_EQ(clinical.monthsSinceMenarche, 6);
    EXPECT_TRUE(clinical.previousTreatment);
    EXPECT_EQ(clinical.rigoOverride, 0);
}

TEST_F(ScoliosisAnalysisPageTest, AnAnalysisFillsTheInputsWithoutSendingThemBack)
{
    // This edit checks the row and starts the debounce, which is ended and cleared before the
    // analysis arrives. Otherwise a timer found active afterwards could stem from this edit and
    // not from setAnalysis.
    panel.rxCobb(2)->setValue(15.0); // a TL row the handler's data does not hold
    ASSERT_TRUE(panel.fireClinicalTimer());
    spy.clear();

    scoliosis::ClinicalData clinical;
    scoliosis::RadiographCurve mt;
    mt.region = scoliosis::CurveRegion::MainThoracic;
    mt.cobb = 34.0;
    mt.apex = 9;
    mt.convexRight = false;
    clinical.radiographCurves = {mt};
    clinical.kyphosis = 28.0;
    clinical.age = 13.0;
    clinical.risser = 2;
    clinical.sanders = 42; // no such stage: the first item
    clinical.rigoOverride = 5;
    // The arguments are the clinical inputs, the surface curves, the merged curves and the
    // indication. Only the first matters here, so the rest stay at their defaults.
    panel.setAnalysis(clinical, {}, {}, {});

    // Filling the inputs must not restart the debounce. If it did, each analysis would send its
    // own inputs back as though the user had edited them.
    EXPECT_FALSE(panel.clinicalTimer_.isActive());
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_TRUE(panel.rxCheck(1)->isChecked());
    EXPECT_DOUBLE_EQ(panel.rxCobb(1)->value(), 34.0);
    EXPECT_EQ(panel.rxApex(1)->currentData().toInt(), 9);
    // Index 1 is the left side, matching convexRight = false.
    EXPECT_EQ(panel.rxSide(1)->currentIndex(), 1);
    EXPECT_FALSE(panel.rxCheck(2)->isChecked());
    EXPECT_DOUBLE_EQ(panel.child<QDoubleSpinBox>("scoliosisKyphosisSpin")->value(), 28.0);
    // Lordosis was not set in the data, so its input stands at 0, the value that is sent as
    // unknown.
    EXPECT_DOUBLE_EQ(panel.child<QDoubleSpinBox>("scoliosisLordosisSpin")->value(), 0.0);
    EXPECT_EQ(panel.child<QComboBox>("scoliosisRisserCombo")->currentData().toInt(), 2);
    EXPECT_EQ(panel.child<QComboBox>("scoliosisSandersCombo")->currentIndex(), 0);
    EXPECT_EQ(panel.child<QComboBox>("scoliosisRigoOverrideCombo")->currentData().toInt(), 5);

    // The next edit by the user sends the handler's values with it.
    panel.child<QDoubleSpinBox>("scoliosisAgeSpin")->setValue(13.5);
    // Only the age was touched, yet the whole set goes out, with the apex and side that the
    // analysis wrote. The single curve also shows that the earlier thoracolumbar row is no longer
    // part of the data.
    const scoliosis::ClinicalData next = sent();
    ASSERT_EQ(next.radiographCurves.size(), 1u);
    EXPECT_EQ(next.radiographCurves[0].apex, 9);
    EXPECT_FALSE(next.radiographCurves[0].convexRight);
}

// --- analysis display ----------------------------------------------------------

scoliosis::Curve analysisTestCurve(
    std::uint8_t source, double cobb, int upper, int apex, int lower, bool right)
{
    // The three level arguments run from top to bottom: upper end, apex, lower end. They use the
    // panel's numbering, so 12, 14, 16 means T12, L2, L4.
    scoliosis::Curve curve;
    curve.source = source;
    curve.cobb = cobb;
    curve.upperLevel = upper;
    curve.apexLevel = apex;
    curve.lowerLevel = lower;
    curve.convexRight = right;
    return curve;
}

TEST_F(ScoliosisAnalysisPageTest, ANewScanClearsTheAnalysisAndTheAngles)
{
    // The same summary serves as surface and merged data below, which is the state of an analysis
    // without a radiograph.
    scoliosis::CurveSummary surface;
    surface.mainThoracic = analysisTestCurve(scoliosis::kCurveFromSurface, 27.5, 5, 8, 11, true);
    surface.atr = 36.7;
    panel.setAnalysis({}, surface, surface, {});
    panel.setAlignmentResult(true, 3.2, 18.9);
    // Proves that the table has left its initial text. Without this, the checks after each clear
    // would also pass on a panel that had not shown the analysis at all.
    ASSERT_NE(panel.labelText("scoliosisSurfaceTable"), Lang::tr("scg_an_not_run"));

    // A refused analysis clears the table only.
    panel.clearAnalysis();
    EXPECT_EQ(panel.labelText("scoliosisSurfaceTable"), Lang::tr("scg_an_not_run"));

    // The analysis is set a second time because clearAnalysis has just emptied the table, and
    // clearCase must be seen to empty it by itself.
    panel.setAnalysis({}, surface, surface, {});
    panel.clearCase();
    EXPECT_EQ(panel.labelText("scoliosisSurfaceTable"), Lang::tr("scg_an_not_run"));
    bool tiltShown = false;
    // The tilt is looked for by its full text in every label of the panel, so the check does not
    // depend on the object name of the label that shows it.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        tiltShown
            = tiltShown || label->text() == Lang::tr("scg_trunk_tilt_corrected").arg(QStringLiteral("18.9"));
    EXPECT_FALSE(tiltShown) << "the previous scan's tilt is gone";
}

TEST_F(ScoliosisAnalysisPageTest, CurveTableMarksRadiographAndSurfaceValues)
{
    EXPECT_EQ(panel.labelText("scoliosisSurfaceTable"), Lang::tr("scg_an_not_run"));

    scoliosis::CurveSummary surface;
    surface.mainThoracic = analysisTestCurve(scoliosis::kCurveFromSurface, 27.5, 5, 8, 11, true);
    surface.thoracolumbar = analysisTestCurve(scoliosis::kCurveFromSurface, 12.25, 12, 14, 16, false);
    // The merged summary begins as a copy of the surface one, and only the main thoracic curve is
    // replaced. The table can then show 34.0° as the current value with the surface's 27.5° beside
    // it, while the thoracolumbar curve is the same in both and has nothing to compare.
    scoliosis::CurveSummary merged = surface;
    merged.mainThoracic = analysisTestCurve(scoliosis::kCurveFromRadiograph, 34.0, 5, 8, 11, true);
    merged.atr = 7.26;
    merged.ribHump = 9.0;
    merged.radiographMerged = true;
    panel.setAnalysis({}, surface, merged, {});

    // These checks read the raw markup, because the colour that marks a value's source and the
    // borders between cells are lost in the plain text.
    const QString html = panel.labelText("scoliosisSurfaceTable");
    EXPECT_TRUE(html.contains(QStringLiteral("<b>34.0°</b> <span style='color:#0d9488'>X-ray</span>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("T5–T11 · T8 Right</td><td>surface 27.5°</td>")))
        << html.toStdString();
    // A surface curve names its source and has no earlier value.
    EXPECT_TRUE(html.contains(QStringLiteral("<span style='color:#94a3b8'>surface</span></td><td>T12–L4 · L2 "
                                             "Left</td><td></td>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<td colspan='3'>—</td>"))) << "PT was found nowhere";
    const QString shown = panel.shownText("scoliosisSurfaceTable");
    // Angles are rounded to one decimal, so 7.26 reads as 7.3.
    EXPECT_TRUE(shown.contains(QStringLiteral("ATR 7.3°"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("rib hump 9.0 mm"))) << shown.toStdString();
}

TEST_F(ScoliosisAnalysisPageTest, ClassificationNamesKnownTypesAndFallsBackForOthers)
{
    struct Case {
        std::uint8_t lenke, lumbar, sagittal, rigo;
        bool dModifier;
        const char* expected;
    };
    // The cases run through all three lumbar grades, 0, 1, 2 as A, B, C, and all three sagittal
    // grades, 0, 1, 2 as −, N, +. Lenke 7 and Rigo 12 lie outside the known types and must give
    // fallback names.
    const Case cases[] = {
        {3, 2, 0, 3, true, "Lenke 3 (Double Major) · lumbar modifier C · sagittal −"},
        {7, 0, 1, 0, false, "Unknown Lenke · lumbar modifier A · sagittal N"},
        {6, 1, 2, 12, false, "Lenke 6 (TL/L - MT) · lumbar modifier B · sagittal +"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        scoliosis::CurveSummary curves;
        curves.lenkeType = c.lenke;
        curves.lumbarShiftGrade = c.lumbar;
        curves.sagittalGrade = c.sagittal;
        curves.rigoType = c.rigo;
        curves.proximalStructural = c.dModifier;
        panel.setAnalysis({}, curves, curves, {});
        const QString shown = panel.shownText("scoliosisClassification");
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.expected))) << shown.toStdString();
        // The text is checked at its start and its end only, so whatever separates the two parts
        // is left open. The D modifier follows the Rigo name just when the proximal curve is
        // structural.
        EXPECT_TRUE(shown.endsWith("Rigo: " + ScoliosisClinicalPanel::rigoTypeName(c.rigo)
            + (c.dModifier ? Lang::tr("scg_d_modifier") : QString())))
            << shown.toStdString();
    }
    EXPECT_EQ(ScoliosisClinicalPanel::rigoTypeName(12), QStringLiteral("Rigo ?"));

    // The Lenke type is named in the interface language.
    QmlBridge::instance()->setLanguage(QStringLiteral("it"));
    // The summary is set after the language change, so the text is built with the Italian names.
    // The text is then copied and English put back before the check, because the bridge is shared
    // with the tests that follow.
    scoliosis::CurveSummary curves;
    curves.lenkeType = 1;
    panel.setAnalysis({}, curves, curves, {});
    const QString italian = panel.shownText("scoliosisClassification");
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(italian.startsWith(QStringLiteral("Lenke 1 (toracica principale) · modificatore lombare")))
        << italian.toStdString();
}

TEST_F(ScoliosisAnalysisPageTest, IndicationShowsTheCriteriaAndWhetherSrsBracingCriteriaAreMet)
{
    using scoliosis::kCriterionMet;
    using scoliosis::kCriterionNotMet;
    using scoliosis::kCriterionUnknown;
    struct Case {
        std::uint8_t kind;
        std::array<std::uint8_t, 5> criteria; ///< age, Risser, Cobb, treatment, menarche
        const char* line;
        bool srsMet;
    };
    // Menarche is treated unlike the other criteria: 0 and 1 both let the SRS criteria count as
    // met, and only its 2 fails them. A 2 for Risser or a 0 for Cobb is enough to fail. The
    // headline follows kind alone, so the third case still reads as an SRS indication while its
    // criteria are not met. Kind 9 is no known kind and falls back to asking for an analysis.
    const Case cases[] = {
        {3, {1, 1, 1, 1, 0}, "Brace indicated — SRS (Cobb 32.4°)", true},
        {3, {1, 1, 1, 1, 1}, "Brace indicated — SRS (Cobb 32.4°)", true},
        {3, {1, 1, 1, 1, 2}, "Brace indicated — SRS (Cobb 32.4°)", false},
        {2, {1, 2, 1, 1, 1}, "Consider bracing — SOSORT (Cobb 32.4°)", false},
        {9, {1, 1, 0, 1, 1}, "Analysis required for indication", false},
    };
    const QString met = Lang::tr("scg_ind_srs_met");
    const QString notMet = Lang::tr("scg_ind_srs_not_met");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        scoliosis::TreatmentIndication indication;
        indication.kind = c.kind;
        indication.decisiveCobb = 32.4;
        indication.ageCriterion = c.criteria[0];
        indication.risserCriterion = c.criteria[1];
        indication.cobbCriterion = c.criteria[2];
        indication.treatmentCriterion = c.criteria[3];
        indication.menarcheCriterion = c.criteria[4];
        scoliosis::CurveSummary curves;
        // With a radiograph merged, the remark that the result rests on the surface alone must
        // stay away. The second half of the test leaves this flag at its default and expects the
        // remark at the end.
        curves.radiographMerged = true;
        panel.setAnalysis({}, curves, curves, indication);
        const QString shown = panel.shownText("scoliosisIndication");
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.line))) << shown.toStdString();
        // Together these two checks demand that exactly one of the two verdicts is shown.
        EXPECT_EQ(shown.contains(met), c.srsMet) << shown.toStdString();
        EXPECT_EQ(shown.contains(notMet), !c.srsMet) << shown.toStdString();
        EXPECT_FALSE(shown.contains(Lang::tr("scg_ind_surface_only")));
    }

    // Marks per state, an unknown state as the grey question mark; the
    // criteria line reads as written ("<1 yr" is text, not markup).
    scoliosis::TreatmentIndication indication;
    indication.ageCriterion = kCriterionMet;
    indication.risserCriterion = kCriterionNotMet;
    indication.cobbCriterion = kCriterionUnknown;
    // This value is none of the three states and must be drawn like unknown. The marks then add up
    // to two question marks (Cobb, treatment), two ticks (age, menarche) and one cross (Risser).
    indication.treatmentCriterion = 7;
    indication.menarcheCriterion = kCriterionMet;
    panel.setAnalysis({}, {}, {}, indication);
    const QString html = panel.labelText("scoliosisIndication");
    EXPECT_EQ(html.count(QStringLiteral("color:#94a3b8'>?</span>")), 2) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("color:#16a34a'>✓</span>")), 2) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("color:#dc2626'>✕</span>")), 1) << html.toStdString();
    const QString shown = panel.shownText("scoliosisIndication");
    EXPECT_TRUE(
        shown.contains(QStringLiteral("SRS criteria: age ≥10 ✓ · Risser 0–2 ✕ · Cobb 25–40° ? · no prior "
                                      "treatment ? · menarche <1 yr ✓")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(Lang::tr("scg_ind_surface_only"))) << shown.toStdString();
}

// --- visits --------------------------------------------------------------------

scoliosis::VisitRecord analysisTestVisit(
    const char* id, const char* date, double mt, double tl, double atr, bool radiograph = false)
{
    // Builds a visit with a fixed note. Dates are passed on as given, so a test can store one that
    // does not parse.
    scoliosis::VisitRecord visit;
    visit.id = id;
    visit.date = date;
    visit.note = "6-month check";
    visit.mtCobb = mt;
    visit.tlCobb = tl;
    visit.atr = atr;
    visit.radiograph = radiograph;
    return visit;
}

// Adds the visit widgets, two sample visits and a spy on each visit request. The widget pointers
// belong to the panel, which the base class has already built when this constructor looks them up.
class ScoliosisAnalysisVisitTest : public ScoliosisAnalysisPageTest {
protected:
    ScoliosisAnalysisVisitTest()
    {
        table = panel.child<QTableWidget>("scoliosisVisitTable");
        compare = panel.child<QPushButton>("scoliosisVisitCompareButton");
        remove = panel.child<QPushButton>("scoliosisVisitDeleteButton");
        key = panel.child<QLineEdit>("scoliosisVisitKey");
        // The two visits differ where the display does: the first has a radiograph and an ISO
        // date, the second has neither.
        visits = {analysisTestVisit("v1", "2026-06-20T09:30:00", 31.46, 18.0, 7.0, true),
            analysisTestVisit("v2", "last spring", 28.0, 16.04, 6.5)};
    }

    QTableWidget* table = nullptr;
    QPushButton* compare = nullptr;
    QPushButton* remove = nullptr;
    QLineEdit* key = nullptr;
    std::vector<scoliosis::VisitRecord> visits;
    // Receives the panel's questions in place of a real message box. Each question is recorded in
    // asked and answered from buttonAnswers, so a click on delete returns without waiting for a
    // user.
    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy compareSpy {&panel, &ScoliosisClinicalPanel::visitCompareRequested};
    QSignalSpy deleteSpy {&panel, &ScoliosisClinicalPanel::visitDeleteRequested};
    QSignalSpy listSpy {&panel, &ScoliosisClinicalPanel::visitListRequested};
};

TEST_F(ScoliosisAnalysisVisitTest, TableShowsEachVisitAndMarksTheComparedOne)
{
    // The arguments are the patient key, the visits, the id of the visit being compared and a
    // status message.
    panel.setVisits(QStringLiteral("P-17"), visits, QStringLiteral("v2"), QStringLiteral("Visit saved."));

    EXPECT_EQ(key->text(), QStringLiteral("P-17"));
    EXPECT_TRUE(listSpy.isEmpty()) << "the key was written with its signals blocked";
    ASSERT_EQ(table->rowCount(), 2);
    const auto cell = [this](int row, int column) { return table->item(row, column)->text(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("20/06/2026 09:30"));
    // Values are rounded to one decimal, 31.46 to 31.5, and the R marks a main thoracic angle
    // taken from a radiograph. The second visit has no radiograph and shows the bare number.
    EXPECT_EQ(cell(0, 1), QStringLiteral("31.5 R"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("18.0"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("7.0"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("6-month check"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("last spring")) << "a date that does not parse is shown as stored";
    EXPECT_EQ(cell(1, 1), QStringLiteral("28.0"));
    EXPECT_EQ(table->item(0, 2)->background().style(), Qt::NoBrush);
    // The tint must cover all five columns of the compared row, while the first row keeps no
    // background at all.
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(table->item(1, column)->background().color(), QColor(245, 140, 38, 70));
    EXPECT_TRUE(panel.labelText("scoliosisVisitStatus").endsWith(QStringLiteral(" · Visit saved.")));

    // With a comparison open the button closes it, whatever the selection.
    EXPECT_EQ(compare->text(), Lang::tr("scg_visit_compare_off"));
    EXPECT_TRUE(compare->isEnabled());
    // Filling the table selects nothing, so the button's enabled state here comes from the open
    // comparison alone.
    EXPECT_EQ(table->currentRow(), -1);
    compare->click();
    ASSERT_EQ(compareSpy.size(), 1);
    EXPECT_EQ(compareSpy.at(0).at(0).toString(), QStringLiteral("P-17"));
    // A request that names no visit is the signal to close the comparison.
    EXPECT_EQ(compareSpy.at(0).at(1).toString(), QString());

    // With no comparison and no current row, the button returns to its compare text and is
    // disabled.
    panel.setVisits(QStringLiteral("P-17"), {}, QString(), QString());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(compare->text(), Lang::tr("scg_visit_compare"));
    EXPECT_FALSE(compare->isEnabled());
    EXPECT_TRUE(panel.labelText("scoliosisVisitStatus").isEmpty());
}

TEST_F(ScoliosisAnalysisVisitTest, CompareAndDeleteActOnTheCurrentRowAndDeleteAsksFirst)
{
    panel.setVisits(QStringLiteral("P-17"), visits, QString(), QString());
    EXPECT_FALSE(compare->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // Selecting a row also makes it the current one, which is what both buttons act on.
    table->selectRow(1);
    EXPECT_TRUE(compare->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    compare->click();
    ASSERT_EQ(compareSpy.size(), 1);
    EXPECT_EQ(compareSpy.at(0).at(1).toString(), QStringLiteral("v2"));

    // No answer: the question's default, No, keeps the visit.
    remove->click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("scg_visit_delete"));
    // The question names the visit by its id and not by its stored date, which here is only "last
    // spring".
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("Permanently delete visit v2 and its scan?"));
    EXPECT_TRUE(deleteSpy.isEmpty());

    // The answer must be queued before the click, because the question is asked and answered
    // inside it.
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    remove->click();
    ASSERT_EQ(deleteSpy.size(), 1);
    EXPECT_EQ(deleteSpy.at(0).at(0).toString(), QStringLiteral("P-17"));
    EXPECT_EQ(deleteSpy.at(0).at(1).toString(), QStringLiteral("v2"));

    // During a comparison a new selection leaves the close button as it is.
    panel.setVisits(QStringLiteral("P-17"), visits, QStringLiteral("v1"), QString());
    table->selectRow(0);
    EXPECT_EQ(compare->text(), Lang::tr("scg_visit_compare_off"));
    EXPECT_TRUE(compare->isEnabled());
}

TEST_F(ScoliosisAnalysisVisitTest, PatientKeyIsSentTrimmedAndRememberedAcrossPanels)
{
    // Setting the text in code does not emit editingFinished, which a line edit sends on Return or
    // on losing focus, so the test emits it by hand.
    key->setText(QStringLiteral("  P-17 "));
    Q_EMIT key->editingFinished();
    ASSERT_EQ(listSpy.size(), 1);
    EXPECT_EQ(listSpy.at(0).at(0).toString(), QStringLiteral("P-17"));
    // The trimmed key goes into the shared settings, which is how the second panel below can start
    // with it.
    EXPECT_EQ(SettingsStore::instance()->scoliosisVisitKey(), QStringLiteral("P-17"));

    QLineEdit* note = panel.child<QLineEdit>("scoliosisVisitNote");
    note->setText(QStringLiteral(" in brace  "));
    QSignalSpy saveSpy {&panel, &ScoliosisClinicalPanel::visitSaveRequested};
    panel.child<QPushButton>("scoliosisVisitSaveButton")->click();
    ASSERT_EQ(saveSpy.size(), 1);
    EXPECT_EQ(saveSpy.at(0).at(0).toString(), QStringLiteral("P-17"));
    EXPECT_EQ(saveSpy.at(0).at(1).toString(), QStringLiteral("in brace"));
    // A save empties the note field, so the same remark is not attached to the next visit by
    // accident.
    EXPECT_TRUE(note->text().isEmpty());

    // The second panel is built after the key was stored and must show it straight away. Its spy
    // is attached after construction, so the single request it counts is the one caused by opening
    // page 2.
    AnalysisPanel later;
    EXPECT_EQ(later.child<QLineEdit>("scoliosisVisitKey")->text(), QStringLiteral("P-17"));
    QSignalSpy laterList {&later, &ScoliosisClinicalPanel::visitListRequested};
    later.setCurrentPage(2);
    ASSERT_EQ(laterList.size(), 1);
    EXPECT_EQ(laterList.at(0).at(0).toString(), QStringLiteral("P-17"));
}

TEST_F(ScoliosisAnalysisVisitTest, ListArrivingWhileTheUserTypesLeavesTheKeyFieldAlone)
{
    panel.show();
    QApplication::setActiveWindow(&panel);
    // Keyboard focus exists only in an active window. The test stops here if the window does not
    // become active, since the panel would then treat the field as not being edited.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.setCurrentPage(2);
    key->setFocus();
    ASSERT_TRUE(key->hasFocus());
    key->setText(QStringLiteral("P-1"));

    // A list for P-17 arrives while the user has typed P-1. The focused field keeps the user's
    // text, but the table is still filled; in the table test above, the unfocused field takes the
    // key from the same call.
    panel.setVisits(QStringLiteral("P-17"), visits, QString(), QString());
    EXPECT_EQ(key->text(), QStringLiteral("P-1"));
    EXPECT_EQ(table->rowCount(), 2);
}

// --- trend chart ---------------------------------------------------------------

TEST(ScoliosisVisitTrend, ValueAxisRoundsUpToTensAndTimeRunsLeftToRight)
{
    using scoliosis::ui::visitTrendScale;
    struct Case {
        double mt, tl, atr;
        double yMax;
    };
    // The axis ends at the largest of the three values, rounded up to a full ten and at least 10.
    // So 7 gives 10 and 41 gives 50, an exact 40 stays 40, and all zeros still give 10. The third
    // case takes its maximum from the ATR, and in the last the NaN is passed over, so 12 gives 20.
    const Case cases[] = {{7.0, 0.0, 3.0, 10.0}, {41.0, 12.0, 8.0, 50.0}, {20.0, 35.0, 40.0, 40.0},
        {0.0, 0.0, 0.0, 10.0}, {std::nan(""), 12.0, 3.0, 20.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(
            visitTrendScale({analysisTestVisit("a", "2026-01-01T10:00:00", c.mt, c.tl, c.atr)}).yMax, c.yMax);

    const QRectF plot = scoliosis::ui::visitTrendPlotRect(300, 150);
    // Two visits of the same moment: both in the middle.
    const auto same = visitTrendScale({analysisTestVisit("a", "2026-01-01T10:00:00", 20.0, 10.0, 5.0),
        analysisTestVisit("b", "2026-01-01T10:00:00", 22.0, 10.0, 5.0)});
    // With equal times there is no span to divide by, so the points take the middle of the plot.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(scoliosis::ui::visitTrendPoint(same, i, 10.0, plot).x(), plot.center().x());
    // The largest value is 22, which makes the axis 30, so 15 lies exactly half way up. It is
    // subtracted from the bottom because y grows downwards.
    EXPECT_DOUBLE_EQ(
        scoliosis::ui::visitTrendPoint(same, 0, 15.0, plot).y(), plot.bottom() - plot.height() / 2.0);

    // A date that does not parse counts as time 0: the left edge, before every real date.
    const auto mixed = visitTrendScale({analysisTestVisit("a", "2026-03-01T10:00:00", 20.0, 10.0, 5.0),
        analysisTestVisit("b", "not a date", 20.0, 10.0, 5.0),
        analysisTestVisit("c", "2026-09-01T10:00:00", 20.0, 10.0, 5.0)});
    // Times keep the order of the visits, so index 1 is still the visit with the unreadable date
    // and points can be looked up by visit index.
    EXPECT_EQ(mixed.times[1], 0);
    EXPECT_DOUBLE_EQ(scoliosis::ui::visitTrendPoint(mixed, 1, 0.0, plot).x(), plot.left());
    // The latest visit marks the right edge. March to September is half a year, which stays within
    // the 2% margin checked next as long as the whole span exceeds about 25 years.
    EXPECT_DOUBLE_EQ(scoliosis::ui::visitTrendPoint(mixed, 2, 0.0, plot).x(), plot.right());
    // Decades after time 0, March and September lie close together at the right.
    EXPECT_GT(scoliosis::ui::visitTrendPoint(mixed, 0, 0.0, plot).x(), plot.right() - 0.02 * plot.width());
}

TEST(ScoliosisVisitTrend, EachSeriesIsDrawnInItsColourThroughTheVisits)
{
    ScoliosisClinicalPanel panel;
    auto* trend = panel.findChild<QWidget*>(QStringLiteral("scoliosisVisitTrend"));
    ASSERT_NE(trend, nullptr);
    // Flat series between the first two visits; the third lifts the axis to 40°
    // so that every flat line lies on whole pixels.
    const std::vector<scoliosis::VisitRecord> visits
        = {analysisTestVisit("a", "2026-01-01T10:00:00", 30.0, 10.0, 20.0),
            analysisTestVisit("b", "2026-04-01T10:00:00", 30.0, 10.0, 20.0),
            analysisTestVisit("c", "2026-07-01T10:00:00", 30.0, 10.0, 35.0)};
    panel.setVisits(QStringLiteral("P"), visits, QString(), QString());
    // The chart is resized to a fixed size and rendered with grab, which needs no visible window.
    trend->resize(300, 150);
    const QImage image = trend->grab().toImage();

    const auto scale = scoliosis::ui::visitTrendScale(visits);
    const QRectF plot = scoliosis::ui::visitTrendPlotRect(image.width(), image.height());
    struct Series {
        double value;
        QColor colour;
    };
    // On an axis of 40 the values 30, 20 and 10 lie at three quarters, half and a quarter of the
    // height, so no series covers another at the sampled point.
    for (const Series& s : {Series {30.0, QColor(220, 38, 38)}, Series {10.0, QColor(37, 99, 235)},
             Series {20.0, QColor(217, 119, 6)}}) {
        // Half way along the flat line between the two visits.
        const QPointF p = (scoliosis::ui::visitTrendPoint(scale, 0, s.value, plot)
                              + scoliosis::ui::visitTrendPoint(scale, 1, s.value, plot))
            / 2.0;
        // The match is exact, so the sampled pixel must be filled wholly by the line; a pixel
        // blended with the background would fail.
        EXPECT_EQ(image.pixelColor(p.toPoint()).rgb(), s.colour.rgb()) << s.value;
    }
}

} // namespace

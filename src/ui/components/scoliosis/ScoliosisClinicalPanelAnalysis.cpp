/*
 * Builds one page of the panel and carries data through it in two directions. Edits in the
 * radiograph, growth and Rigo inputs restart clinicalTimer_, and its timeout gathers the widgets
 * into one ClinicalData record and emits it. Results come back through setAnalysis(),
 * clearAnalysis() and setVisits(), which write into widgets made by createAnalysisPage(), so that
 * has to run first. The syncing_ flag separates the two directions: while it is set, filling the
 * inputs does not count as an edit. Visit buttons and table rows work on visits_ and
 * compareVisitId_, the last list and comparison handed in, and they answer with signals instead of
 * changing the list themselves.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/SettingsStore.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/components/scoliosis/ScoliosisVisitTrendWidget.h"
#include "ui/dialogs/DialogProvider.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

// Page 2 of the clinical panel: the surface curve analysis, the radiograph,
// growth and Rigo inputs, classification and indication, and the visits.
// The workflow owns the analysis and the visit store; the page shows what it
// is given and sends the clinician's inputs, debounced, as one record.

namespace scoliosis::ui {

namespace {

// Defaults for one row of the radiograph grid. The position in kAnalysisRegions is also the number
// that emitClinicalData() casts to CurveRegion, so the entries have to stay in the order of that
// enum and there must be one for each of the kRadiographRegions rows.
struct AnalysisRegionInfo {
    const char* nameKey;
    const char* cobbTutorialId; ///< null when the row has none
    int apexLevel; ///< preselected apex, 1 = T1 ... 17 = L5
    bool convexRight; ///< preselected side
};

/// In region order: PT, MT, TL/L.
constexpr AnalysisRegionInfo kAnalysisRegions[] = {
    {"scg_rx_pt", nullptr, 3, true},
    {"scg_rx_mt", "tutorial.scoliosis.rxMainCobb", 8, true},
    {"scg_rx_tl", nullptr, 14, false},
};

/// Apex to end vertebrae of an entered curve: three levels either way, within T1-L5.
constexpr int kAnalysisEndOffset = 3;
// Ends of the level numbering that apexLevel uses. emitClinicalData() clamps the derived end
// vertebrae to them.
constexpr int kAnalysisFirstLevel = 1;
constexpr int kAnalysisLastLevel = 17;

// Item positions in the side combos, which carry no item data. createRadiographBox() has to add
// the right item first and the left item second for these to hold.
constexpr int kAnalysisSideRight = 0;
constexpr int kAnalysisSideLeft = 1;

/// Background of the visit rows that are shown in the 3D comparison.
const QColor kAnalysisCompareRowColour(245, 140, 38, 70);

/// A translated plain text as it is written into a rich-text label.
QString analysisPlain(const char* key)
{
    // Escapes the translated template itself. Values put in later with arg() are not covered,
    // which lets callers insert markup but leaves them to escape any plain text they add.
    return Lang::tr(key).toHtmlEscaped();
}

// Shared by the curve table, the indication line and the visit table, so that angles are written
// with the same precision argument everywhere on the page.
QString analysisDegrees(double value)
{
    return ortivex::measure::number(value, 1);
}

QString analysisLenkeName(int type)
{
    // The keys are in type order, so type 3 reads index 2, "scg_lenke_3". The no-curve value is
    // tested before the range, and any other number outside 1 to 6 gets the unknown text instead
    // of reading past the array.
    static constexpr const char* kKeys[] = {"scg_lenke_1", "scg_lenke_2", "scg_lenke_3", "scg_lenke_4",
        "scg_lenke_5", "scg_lenke_6"};
    if (type == scoliosis::kLenkeNoCurve)
        return Lang::tr("scg_no_curve");
    return Lang::tr(type >= 1 && type <= static_cast<int>(std::size(kKeys)) ? kKeys[type - 1] : "scg_lenke_unknown");
}

/// A modifier 0-2 as its letter or sign; "?" for a value outside the grades.
QString analysisModifierName(int grade, const QString& names)
{
    // Picks one character by position: grade 1 in "ABC" gives "B", grade 0 in "−N+" gives "−". The
    // valid range follows the length of the string, and this works because each sign takes a
    // single QChar.
    return grade >= 0 && grade < names.size() ? names.mid(grade, 1) : QStringLiteral("?");
}

QString analysisCriterionMark(std::uint8_t state)
{
    // Any state other than met or not met, including values added later, shows the grey question
    // mark, so an undecided criterion is never displayed as a failed one.
    switch (state) {
    case scoliosis::kCriterionMet:
        return QStringLiteral("<span style='color:#16a34a'>✓</span>");
    case scoliosis::kCriterionNotMet:
        return QStringLiteral("<span style='color:#dc2626'>✕</span>");
    default:
        return QStringLiteral("<span style='color:#94a3b8'>?</span>");
    }
}

QString analysisIndicationLine(const scoliosis::TreatmentIndication& indication)
{
    // In the order of the indication kinds, which count from 1: kind 3 reads index 2,
    // "scg_ind_brace". Kinds outside 1 to 5 get the unknown text.
    static constexpr const char* kKeys[] = {
        "scg_ind_observation", "scg_ind_consider", "scg_ind_brace", "scg_ind_borderline", "scg_ind_surgical"};
    const int kind = indication.kind;
    QString line = analysisPlain(
        kind >= 1 && kind <= static_cast<int>(std::size(kKeys)) ? kKeys[kind - 1] : "scg_ind_unknown");
    // Some of the texts may have no place for an angle. QString::arg() prints a runtime warning
    // when it finds no placeholder, so the decisive Cobb angle goes in only where the translation
    // asks for it.
    if (line.contains(QLatin1String("%1")))
        line = line.arg(analysisDegrees(indication.decisiveCobb));
    return line;
}

QString analysisIndicationHtml(const scoliosis::TreatmentIndication& indication, bool hasRadiograph)
{
    // The block is built in order: the bold indication, the criteria with their marks, the SRS
    // result, and a closing note when no radiograph was merged. The line is already escaped by
    // analysisPlain(), so it can go between the tags as it is.
    QString html = QStringLiteral("<b>%1</b><br/>").arg(analysisIndicationLine(indication));
    // The criteria text is plain ("menarche <1 yr"): escaped before the marks go in.
    html += analysisPlain("scg_ind_criteria")
                .arg(analysisCriterionMark(indication.ageCriterion),
                    analysisCriterionMark(indication.risserCriterion),
                    analysisCriterionMark(indication.cobbCriterion),
                    analysisCriterionMark(indication.treatmentCriterion),
                    analysisCriterionMark(indication.menarcheCriterion));
    html += QStringLiteral("<br/>");
    if (scoliosis::srsBracingCriteriaMet(indication))
        html += QStringLiteral("<span style='color:#16a34a'>%1</span>").arg(analysisPlain("scg_ind_srs_met"));
    else
        html += analysisPlain("scg_ind_srs_not_met");
    // setAnalysis() passes curves.radiographMerged here, so the note depends on whether a
    // radiograph went into the analysis and not on what is currently ticked in the inputs.
    if (!hasRadiograph)
        html += QStringLiteral("<br/><i>%1</i>").arg(analysisPlain("scg_ind_surface_only"));
    return html;
}

/// Selects the item whose data is `value`; the first item when none has it.
void analysisSelectData(QComboBox* box, int value)
{
    // findData() returns -1 for a missing value, and the maximum turns that into 0. In the combos
    // used here item 0 is "unknown" or "automatic", so a Risser value of 7 shows as unknown and
    // not as some real stage.
    box->setCurrentIndex(std::max(box->findData(value), 0));
}

/// Selects item `index`; the first item when the index is outside the list.
void analysisSelectIndex(QComboBox* box, int index)
{
    // For the sex and menarche combos, whose items have no data and are matched to their enums by
    // position.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

QString analysisVisitDate(const scoliosis::VisitRecord& visit)
{
    // A stored date that cannot be parsed is shown as it was stored, so the row still has
    // something to identify the visit by.
    const QDateTime when = visitDateTime(visit.date);
    if (!when.isValid())
        return QString::fromStdString(visit.date);
    return when.toString(Lang::tr("ui_date_format") + QStringLiteral(" HH:mm"));
}

/// A combo of long item texts that may be narrower than its longest item
/// (its list still shows them whole), so that it fits the side column.
void analysisNarrowCombo(QComboBox* box)
{
    // With this policy the size hint comes from the minimum contents length, here 12 characters,
    // and no longer from the longest item.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
}

QLabel* analysisRichLabel(const QString& text, QWidget* parent)
{
    // The format is fixed to rich text instead of being guessed from the content. Everything
    // written into such a label is therefore read as markup, and plain text has to be escaped
    // first.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget* ScoliosisClinicalPanel::createAnalysisPage()
{
    // newPageLayout() hands back the layout, and the widget it sits on is the page content. The
    // boxes take that widget as parent, and it is also what the caller receives.
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();
    layout->addWidget(createMeasureBox(content));
    layout->addWidget(createRadiographBox(content));
    layout->addWidget(createGrowthBox(content));
    layout->addWidget(createClassificationBox(content));
    layout->addWidget(createVisitBox(content));
    layout->addStretch(1);
    // Connected once all boxes exist, because emitClinicalData() reads widgets from three of them.
    // Building the page a second time would add a second connection and emit every record twice.
    connect(&clinicalTimer_, &QTimer::timeout, this, &ScoliosisClinicalPanel::emitClinicalData);
    return content;
}

QGroupBox* ScoliosisClinicalPanel::createMeasureBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_an_box_measure"), parent);
    auto* layout = new QVBoxLayout(box);
    auto* run
        = withTutorialId(new QPushButton(Lang::tr("scg_an_run"), box), "tutorial.scoliosis.analyzeButton");
    run->setObjectName(QStringLiteral("scoliosisAnalyzeButton"));
    run->setCursor(Qt::PointingHandCursor);
    run->setToolTip(Lang::tr("scg_an_run_tip"));
    layout->addWidget(run);
    // Index 2 is this page's place among the status labels, the same page number that
    // createClassificationBox() passes for the help text.
    pageStatusLabels_[2] = makeStatusLabel(box);
    layout->addWidget(pageStatusLabels_[2]);
    // Shows the not-run text until setAnalysis() replaces it with the curve table; clearAnalysis()
    // puts the not-run text back.
    surfaceTableLabel_ = withTutorialId(
        analysisRichLabel(Lang::tr("scg_an_not_run"), box), "tutorial.scoliosis.surfaceTable");
    surfaceTableLabel_->setObjectName(QStringLiteral("scoliosisSurfaceTable"));
    layout->addWidget(surfaceTableLabel_);
    layout->addWidget(makeHintLabel(Lang::tr("scg_an_surface_note"), box));

    connect(run, &QPushButton::clicked, this, &ScoliosisClinicalPanel::analyzeRequested);
    return box;
}

QGroupBox* ScoliosisClinicalPanel::createRadiographBox(QWidget* parent)
{
    auto* box = withTutorialId(new QGroupBox(Lang::tr("scg_rx_box"), parent), "tutorial.scoliosis.rxBox");
    auto* grid = new QGridLayout(box);
    grid->addWidget(makeHintLabel(Lang::tr("scg_rx_hint"), box), 0, 0, 1, 4);
    const char* const titles[]
        = {"scg_rx_col_region", "scg_rx_col_cobb", "scg_rx_col_apex", "scg_rx_col_side"};
    for (int column = 0; column < 4; ++column)
        grid->addWidget(new QLabel(Lang::tr(titles[column]), box), 1, column);

    // Grid rows 0 and 1 hold the hint and the column titles, so region 0 goes to row 2. The region
    // number is also used as suffix of the object names, which keeps them distinct between rows.
    for (int region = 0; region < kRadiographRegions; ++region) {
        const AnalysisRegionInfo& info = kAnalysisRegions[region];
        RadiographRow& row = rxRows_[static_cast<std::size_t>(region)];
        const QString suffix = QString::number(region);
        const QString name = Lang::tr(info.nameKey);
        row.check = new QCheckBox(name, box);
        row.check->setObjectName(QStringLiteral("scoliosisRxCheck") + suffix);
        // The full names do not fit the side column's narrowest width beside
        // three inputs: there the grid may cut a name after its region code
        // ("TL/L"), and the tooltip keeps the whole name.
        row.check->setToolTip(name);
        const QFontMetrics metrics = row.check->fontMetrics();
        // Takes the full name out of the minimum width and puts only its first word back, so the
        // space for the tick box and margins remains. With a hint of 150 px, a name of 130 px and
        // a code of 30 px the minimum becomes 50 px. A name without a space keeps its whole width.
        row.check->setMinimumWidth(row.check->minimumSizeHint().width() - metrics.horizontalAdvance(name)
            + metrics.horizontalAdvance(name.section(QLatin1Char(' '), 0, 0)));
        row.cobb = makeSpin(box, 0, QStringLiteral("°"), 0, 120, 1);
        row.cobb->setObjectName(QStringLiteral("scoliosisRxCobb") + suffix);
        if (info.cobbTutorialId)
            withTutorialId(row.cobb, info.cobbTutorialId);
        row.apex = new QComboBox(box);
        row.apex->setObjectName(QStringLiteral("scoliosisRxApex") + suffix);
        fillLevelCombo(row.apex);
        // Looks the default up by item data, not by position. The defaults are set before the
        // signals are connected further down, so building the page does not start the timer.
        row.apex->setCurrentIndex(row.apex->findData(info.apexLevel));
        row.side = new QComboBox(box);
        row.side->setObjectName(QStringLiteral("scoliosisRxSide") + suffix);
        row.side->addItem(Lang::tr("scg_side_right"));
        row.side->addItem(Lang::tr("scg_side_left"));
        row.side->setCurrentIndex(info.convexRight ? kAnalysisSideRight : kAnalysisSideLeft);
        grid->addWidget(row.check, region + 2, 0);
        grid->addWidget(row.cobb, region + 2, 1);
        grid->addWidget(row.apex, region + 2, 2);
        grid->addWidget(row.side, region + 2, 3);
    }

    // Makes one labelled angle input, with the label over the first two grid columns and the box
    // over the last two. The name is used as object name, the key for the translated label.
    const auto sagittalRow = [this, box, grid](int gridRow, const char* labelKey, const char* name) {
        QDoubleSpinBox* spin = makeSpin(box, 0, QStringLiteral("°"), 0, 90, 1);
        spin->setObjectName(QString::fromLatin1(name));
        // Qt shows this text in place of the number while the box is at its minimum.
        spin->setSpecialValueText(Lang::tr("scg_unknown"));
        grid->addWidget(new QLabel(Lang::tr(labelKey), box), gridRow, 0, 1, 2);
        grid->addWidget(spin, gridRow, 2, 1, 2);
        return spin;
    };
    // Rows 5 and 6 follow the region rows 2 to 4. A fourth region would land on row 5, so these
    // two numbers have to move with the length of the region table.
    kyphosisSpin_ = sagittalRow(5, "scg_rx_kyphosis", "scoliosisKyphosisSpin");
    lordosisSpin_ = sagittalRow(6, "scg_rx_lordosis", "scoliosisLordosisSpin");

    for (const RadiographRow& row : rxRows_) {
        connect(row.check, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::scheduleClinicalData);
        // Entering an angle also ticks its row, so the value counts without a second click. The
        // check box pointer is copied into the lambda, which outlives the loop variable.
        connect(row.cobb, &QDoubleSpinBox::valueChanged, this, [this, check = row.check](double value) {
            // During a sync showClinicalData() sets the tick from the record itself, so this
            // handler must not interfere.
            if (syncing_)
                return;
            // Going back to 0 does not remove the tick, but emitClinicalData() leaves out a row
            // with no angle all the same. The blocker keeps the automatic tick from scheduling on
            // its own; the call below does it once for both changes.
            if (value > 0.0) {
                const QSignalBlocker blocker(check);
                check->setChecked(true);
            }
            scheduleClinicalData();
        });
        connect(
            row.apex, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::scheduleClinicalData);
        connect(
            row.side, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::scheduleClinicalData);
    }
    for (QDoubleSpinBox* spin : {kyphosisSpin_, lordosisSpin_})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ScoliosisClinicalPanel::scheduleClinicalData);
    return box;
}

QGroupBox* ScoliosisClinicalPanel::createGrowthBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_growth_box"), parent), "tutorial.scoliosis.growthBox");
    auto* form = new QFormLayout(box);

    ageSpin_ = makeSpin(box, 1, Lang::tr("scg_age_suffix"), 0, 30, 0.5);
    ageSpin_->setObjectName(QStringLiteral("scoliosisAgeSpin"));
    ageSpin_->setSpecialValueText(Lang::tr("scg_unknown"));
    form->addRow(Lang::tr("scg_patient_age"), ageSpin_);

    sexCombo_ = new QComboBox(box);
    sexCombo_->setObjectName(QStringLiteral("scoliosisSexCombo"));
    // The position is cast straight to PatientSex and back, so the item order has to match the
    // enum, with unknown first.
    sexCombo_->addItems({Lang::tr("scg_unknown"), Lang::tr("scg_sex_female"), Lang::tr("scg_sex_male")});
    form->addRow(Lang::tr("scg_sex"), sexCombo_);

    risserCombo_ = new QComboBox(box);
    risserCombo_->setObjectName(QStringLiteral("scoliosisRisserCombo"));
    // Unknown is stored as -1 because 0 is a real Risser stage. The Sanders combo below can use 0
    // for unknown, since its stages begin at 1.
    risserCombo_->addItem(Lang::tr("scg_unknown"), -1);
    for (int stage = 0; stage <= 5; ++stage) {
        // The byte array is a named variable so that the pointer passed to Lang::tr() stays valid
        // for the call. Stage 4, for example, gives the key "scg_risser_4".
        const QByteArray key = QByteArrayLiteral("scg_risser_") + QByteArray::number(stage);
        risserCombo_->addItem(Lang::tr(key.constData()), stage);
    }
    analysisNarrowCombo(risserCombo_);
    form->addRow(Lang::tr("scg_skeletal_maturity"), risserCombo_);

    sandersCombo_ = new QComboBox(box);
    sandersCombo_->setObjectName(QStringLiteral("scoliosisSandersCombo"));
    sandersCombo_->addItem(Lang::tr("scg_unknown"), 0);
    for (int stage = 1; stage <= 8; ++stage)
        sandersCombo_->addItem(QStringLiteral("Sanders %1").arg(stage), stage);
    form->addRow(Lang::tr("scg_sanders"), sandersCombo_);

    menarcheCombo_ = new QComboBox(box);
    menarcheCombo_->setObjectName(QStringLiteral("scoliosisMenarcheCombo"));
    // Cast by position to MenarcheStatus, so this order has to match that enum as well.
    menarcheCombo_->addItems(
        {Lang::tr("scg_unknown"), Lang::tr("scg_menarche_not_yet"), Lang::tr("scg_menarche_occurred")});
    form->addRow(Lang::tr("scg_menarche"), menarcheCombo_);

    monthsSinceMenarcheSpin_ = new QSpinBox(box);
    monthsSinceMenarcheSpin_->setObjectName(QStringLiteral("scoliosisMenarcheMonthsSpin"));
    monthsSinceMenarcheSpin_->setRange(0, 120);
    monthsSinceMenarcheSpin_->setSuffix(Lang::tr("scg_months_suffix"));
    form->addRow(Lang::tr("scg_menarche_months"), monthsSinceMenarcheSpin_);

    priorTreatmentCheck_ = new QCheckBox(Lang::tr("scg_prior_treatment"), box);
    priorTreatmentCheck_->setObjectName(QStringLiteral("scoliosisPriorTreatmentCheck"));
    form->addRow(priorTreatmentCheck_);

    connect(ageSpin_, &QDoubleSpinBox::valueChanged, this, &ScoliosisClinicalPanel::scheduleClinicalData);
    for (QComboBox* combo : {sexCombo_, risserCombo_, sandersCombo_, menarcheCombo_})
        connect(combo, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::scheduleClinicalData);
    connect(monthsSinceMenarcheSpin_, &QSpinBox::valueChanged, this,
        &ScoliosisClinicalPanel::scheduleClinicalData);
    connect(priorTreatmentCheck_, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::scheduleClinicalData);
    return box;
}

QGroupBox* ScoliosisClinicalPanel::createClassificationBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_class_box"), parent), "tutorial.scoliosis.classBox");
    auto* form = new QFormLayout(box);
    classificationLabel_ = analysisRichLabel(QStringLiteral("—"), box);
    classificationLabel_->setObjectName(QStringLiteral("scoliosisClassification"));
    form->addRow(classificationLabel_);

    rigoOverrideCombo_ = new QComboBox(box);
    rigoOverrideCombo_->setObjectName(QStringLiteral("scoliosisRigoOverrideCombo"));
    // The codes 0 to 8 are all real choices, so "automatic" needs a value outside them. It is the
    // first item, which makes it the fallback of analysisSelectData() too.
    rigoOverrideCombo_->addItem(Lang::tr("scg_rigo_auto"), -1);
    for (int code = 0; code <= 8; ++code)
        rigoOverrideCombo_->addItem(rigoTypeName(code), code);
    analysisNarrowCombo(rigoOverrideCombo_);
    form->addRow(Lang::tr("scg_rigo_override"), rigoOverrideCombo_);

    indicationLabel_ = analysisRichLabel(QStringLiteral("—"), box);
    indicationLabel_->setObjectName(QStringLiteral("scoliosisIndication"));
    form->addRow(indicationLabel_);
    form->addRow(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(2), box));

    connect(rigoOverrideCombo_, &QComboBox::currentIndexChanged, this,
        &ScoliosisClinicalPanel::scheduleClinicalData);
    return box;
}

QGroupBox* ScoliosisClinicalPanel::createVisitBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_visit_box"), parent), "tutorial.scoliosis.visitBox");
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(makeHintLabel(Lang::tr("scg_visit_hint"), box));

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(Lang::tr("scg_visit_key"), box));
    visitKeyEdit_ = withTutorialId(new QLineEdit(box), "tutorial.scoliosis.visitKey");
    visitKeyEdit_->setObjectName(QStringLiteral("scoliosisVisitKey"));
    visitKeyEdit_->setPlaceholderText(Lang::tr("scg_visit_key_placeholder"));
    // Shows the remembered key without asking for its visits: editingFinished is emitted when the
    // user presses Return or leaves the field, not by setText().
    visitKeyEdit_->setText(SettingsStore::instance()->scoliosisVisitKey());
    keyRow->addWidget(visitKeyEdit_, 1);
    layout->addLayout(keyRow);

    auto* saveRow = new QHBoxLayout;
    visitNoteEdit_ = new QLineEdit(box);
    visitNoteEdit_->setObjectName(QStringLiteral("scoliosisVisitNote"));
    visitNoteEdit_->setPlaceholderText(Lang::tr("scg_visit_note_placeholder"));
    auto* save = withTutorialId(
        new QPushButton(Lang::tr("scg_visit_save"), box), "tutorial.scoliosis.visitSaveButton");
    save->setObjectName(QStringLiteral("scoliosisVisitSaveButton"));
    save->setCursor(Qt::PointingHandCursor);
    saveRow->addWidget(visitNoteEdit_, 1);
    saveRow->addWidget(save);
    layout->addLayout(saveRow);

    // Starts empty with five columns. setVisits() writes five cells per row, so the headers, this
    // count and its cell array have to change together.
    visitTable_ = withTutorialId(new QTableWidget(0, 5, box), "tutorial.scoliosis.visitTable");
    visitTable_->setObjectName(QStringLiteral("scoliosisVisitTable"));
    visitTable_->setHorizontalHeaderLabels({Lang::tr("scg_visit_col_date"), QStringLiteral("MT°"),
        QStringLiteral("TL°"), QStringLiteral("ATR°"), Lang::tr("scg_visit_col_note")});
    visitTable_->verticalHeader()->hide();
    visitTable_->horizontalHeader()->setStretchLastSection(true);
    // Whole-row single selection without editing keeps the table a plain view of visits_, and the
    // current row can be used directly as an index into that vector.
    visitTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    visitTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    visitTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    visitTable_->setMinimumHeight(120);
    visitTable_->resizeColumnsToContents();
    layout->addWidget(visitTable_);

    trendWidget_ = new VisitTrendWidget(box);
    layout->addWidget(trendWidget_);

    auto* actions = new QHBoxLayout;
    compareVisitButton_ = withTutorialId(
        makeSecondaryButton(Lang::tr("scg_visit_compare"), box), "tutorial.scoliosis.visitCompareButton");
    compareVisitButton_->setObjectName(QStringLiteral("scoliosisVisitCompareButton"));
    // Both row actions start disabled, as there is no visit to act on. onVisitRowChanged() and
    // setVisits() enable them later.
    compareVisitButton_->setEnabled(false);
    deleteVisitButton_ = makeSecondaryButton(Lang::tr("scg_visit_delete"), box);
    deleteVisitButton_->setObjectName(QStringLiteral("scoliosisVisitDeleteButton"));
    deleteVisitButton_->setEnabled(false);
    actions->addWidget(compareVisitButton_, 2);
    actions->addWidget(deleteVisitButton_, 1);
    layout->addLayout(actions);

    visitStatusLabel_ = makeStatusLabel(box);
    visitStatusLabel_->setObjectName(QStringLiteral("scoliosisVisitStatus"));
    // Messages may carry the patient key as typed: never read as markup.
    visitStatusLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(visitStatusLabel_);

    connect(visitKeyEdit_, &QLineEdit::editingFinished, this, &ScoliosisClinicalPanel::onVisitKeyEdited);
    connect(save, &QPushButton::clicked, this, &ScoliosisClinicalPanel::onSaveVisitClicked);
    connect(compareVisitButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::onCompareVisitClicked);
    connect(deleteVisitButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::onDeleteVisitClicked);
    connect(
        visitTable_, &QTableWidget::itemSelectionChanged, this, &ScoliosisClinicalPanel::onVisitRowChanged);
    return box;
}

// --- clinical data -------------------------------------------------------------

void ScoliosisClinicalPanel::scheduleClinicalData()
{
    // Starting a running timer begins its wait again, so a burst of edits is reported together
    // after the last one. Without the syncing_ test, showing a record in setAnalysis() would
    // schedule the same record to be sent out again, and each answer could trigger the next.
    if (!syncing_)
        clinicalTimer_.start();
}

void ScoliosisClinicalPanel::emitClinicalData()
{
    scoliosis::ClinicalData clinical;
    for (int region = 0; region < kRadiographRegions; ++region) {
        const RadiographRow& row = rxRows_[static_cast<std::size_t>(region)];
        // A row counts when it is ticked and has an angle above 0. The list therefore holds at
        // most one curve per region, in region order, and is empty when nothing was entered.
        if (!row.check->isChecked() || row.cobb->value() <= 0.0)
            continue;
        scoliosis::RadiographCurve curve;
        curve.region = static_cast<scoliosis::CurveRegion>(region);
        curve.cobb = row.cobb->value();
        curve.apex = row.apex->currentData().toInt();
        // The end vertebrae are derived, not entered. Apex 8 gives 5 to 11; apex 2 gives max(-1,
        // 1) = 1 to 5; apex 16 gives 13 to min(19, 17) = 17. Since showClinicalData() does not
        // read them back, other end levels in a record are replaced by these on the next edit.
        curve.upper = std::max(curve.apex - kAnalysisEndOffset, kAnalysisFirstLevel);
        curve.lower = std::min(curve.apex + kAnalysisEndOffset, kAnalysisLastLevel);
        curve.convexRight = row.side->currentIndex() == kAnalysisSideRight;
        clinical.radiographCurves.push_back(curve);
    }
    // 0 is the box's "unknown"; the model's unknown is -1.
    clinical.kyphosis = kyphosisSpin_->value() > 0.0 ? kyphosisSpin_->value() : -1.0;
    clinical.lordosis = lordosisSpin_->value() > 0.0 ? lordosisSpin_->value() : -1.0;
    // Age keeps 0 for unknown and is passed on as it stands, unlike the two angles above.
    clinical.age = ageSpin_->value();
    clinical.sex = static_cast<scoliosis::PatientSex>(sexCombo_->currentIndex());
    clinical.risser = risserCombo_->currentData().toInt();
    clinical.sanders = sandersCombo_->currentData().toInt();
    clinical.menarche = static_cast<scoliosis::MenarcheStatus>(menarcheCombo_->currentIndex());
    clinical.monthsSinceMenarche = monthsSinceMenarcheSpin_->value();
    clinical.previousTreatment = priorTreatmentCheck_->isChecked();
    // -1 leaves the Rigo type automatic; 0 to 8 names the chosen code.
    clinical.rigoOverride = rigoOverrideCombo_->currentData().toInt();
    Q_EMIT clinicalDataChanged(clinical);
}

void ScoliosisClinicalPanel::showClinicalData(const scoliosis::ClinicalData& clinical)
{
    // The reverse of emitClinicalData(). The setters below emit change signals, so the caller has
    // to hold syncing_ for the whole call. If a region occurs more than once, the first curve is
    // shown.
    for (int region = 0; region < kRadiographRegions; ++region) {
        const RadiographRow& row = rxRows_[static_cast<std::size_t>(region)];
        const auto curve = std::find_if(clinical.radiographCurves.begin(), clinical.radiographCurves.end(),
            [region](const scoliosis::RadiographCurve& c) { return static_cast<int>(c.region) == region; });
        if (curve == clinical.radiographCurves.end()) {
            // Just the tick is removed. Angle, apex and side stay in their inputs, so ticking the
            // row again brings the earlier entry back.
            row.check->setChecked(false);
            continue;
        }
        row.check->setChecked(true);
        row.cobb->setValue(curve->cobb);
        const int apexIndex = row.apex->findData(curve->apex);
        // An apex that is not in the list leaves the selection alone. Setting index -1 would empty
        // the combo, and emitClinicalData() would then read its missing data as level 0.
        if (apexIndex >= 0)
            row.apex->setCurrentIndex(apexIndex);
        row.side->setCurrentIndex(curve->convexRight ? kAnalysisSideRight : kAnalysisSideLeft);
    }
    // Turns the model's -1 back into the 0 that the box displays as unknown.
    kyphosisSpin_->setValue(clinical.kyphosis > 0.0 ? clinical.kyphosis : 0.0);
    lordosisSpin_->setValue(clinical.lordosis > 0.0 ? clinical.lordosis : 0.0);
    ageSpin_->setValue(clinical.age);
    analysisSelectIndex(sexCombo_, static_cast<int>(clinical.sex));
    analysisSelectData(risserCombo_, clinical.risser);
    analysisSelectData(sandersCombo_, clinical.sanders);
    analysisSelectIndex(menarcheCombo_, static_cast<int>(clinical.menarche));
    monthsSinceMenarcheSpin_->setValue(clinical.monthsSinceMenarche);
    priorTreatmentCheck_->setChecked(clinical.previousTreatment);
    analysisSelectData(rigoOverrideCombo_, clinical.rigoOverride);
}

void ScoliosisClinicalPanel::setAnalysis(const scoliosis::ClinicalData& clinical,
    const scoliosis::CurveSummary& surfaceCurves, const scoliosis::CurveSummary& curves,
    const scoliosis::TreatmentIndication& indication)
{
    // Kept as a member and replaced before updateCorrectionGuide() runs at the end;
    // clearAnalysis() follows the same order.
    analysis_ = curves;

    // Held just around the input widgets. The labels below send no clinical data, so they need no
    // such protection.
    syncing_ = true;
    showClinicalData(clinical);
    syncing_ = false;

    QString table = QStringLiteral("<table cellspacing='4'>");
    // Each row gets the curve in use and the surface curve of the same region, so that a
    // radiograph value can be shown next to the surface value it took the place of.
    table += curveRowHtml("scg_rx_pt", curves.proximalThoracic, surfaceCurves.proximalThoracic);
    table += curveRowHtml("scg_rx_mt", curves.mainThoracic, surfaceCurves.mainThoracic);
    table += curveRowHtml("scg_rx_tl", curves.thoracolumbar, surfaceCurves.thoracolumbar);
    table += QStringLiteral("</table>");
    // The values fill the placeholders %1 to %6 in this order: trunk rotation, rib hump, kyphosis,
    // lordosis, coronal offset, sagittal offset. Angles and lengths use different formatters, so
    // the order and the formatter have to move together.
    table += Lang::tr("scg_an_secondary")
                 .arg(analysisDegrees(curves.atr), ortivex::measure::lengthValue(curves.ribHump, 1),
                     analysisDegrees(curves.kyphosis), analysisDegrees(curves.lordosis),
                     ortivex::measure::lengthValue(curves.coronalOffset, 1),
                     ortivex::measure::lengthValue(curves.sagittalOffset, 1));
    surfaceTableLabel_->setText(table);

    // The capture by value copies the whole curve summary into the lambda, so the lambda does not
    // depend on the caller's object if the text is composed again after this call has returned.
    paneltexts::showComposed(classificationLabel_, [=] {
        return Lang::tr("scg_class_result")
            .arg(analysisLenkeName(curves.lenkeType),
                analysisModifierName(curves.lumbarShiftGrade, QStringLiteral("ABC")),
                analysisModifierName(curves.sagittalGrade, QStringLiteral("−N+")),
                rigoTypeName(curves.rigoType).toHtmlEscaped(),
                curves.proximalStructural ? analysisPlain("scg_d_modifier") : QString());
    });
    indicationLabel_->setText(analysisIndicationHtml(indication, curves.radiographMerged));

    updateCorrectionGuide();
}

void ScoliosisClinicalPanel::clearAnalysis()
{
    // Resets the results and leaves the clinician's inputs as they are.
    analysis_ = scoliosis::CurveSummary {};
    paneltexts::showComposed(surfaceTableLabel_, [] { return Lang::tr("scg_an_not_run"); });
    paneltexts::showComposed(classificationLabel_, [] { return QStringLiteral("—"); });
    paneltexts::showComposed(indicationLabel_, [] { return QStringLiteral("—"); });
    updateCorrectionGuide();
}

QString ScoliosisClinicalPanel::curveRowHtml(
    const char* nameKey, const scoliosis::Curve& curve, const scoliosis::Curve& surfaceCurve)
{
    const QString name = analysisPlain(nameKey);
    // With no curve from either source the row shrinks to a dash, and colspan 3 fills the
    // remaining three of the four columns.
    if (curve.source == scoliosis::kCurveNotFound && surfaceCurve.source == scoliosis::kCurveNotFound)
        return QStringLiteral("<tr><td>%1</td><td colspan='3'>—</td></tr>").arg(name);

    // The dash remains for any source other than radiograph or surface, for instance when the
    // curve in use is missing but a surface curve exists.
    QString source = QStringLiteral("—");
    if (curve.source == scoliosis::kCurveFromRadiograph)
        source = QStringLiteral("<span style='color:#0d9488'>%1</span>").arg(analysisPlain("scg_src_rx"));
    else if (curve.source == scoliosis::kCurveFromSurface)
        source
            = QStringLiteral("<span style='color:#94a3b8'>%1</span>").arg(analysisPlain("scg_src_surface"));
    // Filled when a radiograph value stands where a surface value was also found. With 32 from the
    // radiograph and 27 from the surface, the row shows 32 in bold and mentions 27 in the last
    // cell; otherwise that cell is empty.
    const QString surfaceWas = curve.source == scoliosis::kCurveFromRadiograph
            && surfaceCurve.source == scoliosis::kCurveFromSurface
        ? analysisPlain("scg_an_surface_was").arg(analysisDegrees(surfaceCurve.cobb))
        : QString();
    // One arg() call with all eight strings fills the placeholders in a single pass. Chained calls
    // would search the text already inserted and could replace a "%" followed by a digit inside
    // it.
    return QStringLiteral("<tr><td>%1</td><td><b>%2°</b> %3</td><td>%4–%5 · %6 %7</td><td>%8</td></tr>")
        .arg(name, analysisDegrees(curve.cobb), source, levelName(curve.upperLevel),
            levelName(curve.lowerLevel), levelName(curve.apexLevel),
            analysisPlain(curve.convexRight ? "scg_side_right" : "scg_side_left"), surfaceWas);
}

// --- visits ------------------------------------------------------------------------

QString ScoliosisClinicalPanel::visitKey() const
{
    // The signals and the stored setting all take the key from here, so " A12 " and "A12" count as
    // the same key. The result may be empty, and it is passed on in that case too.
    return visitKeyEdit_->text().trimmed();
}

void ScoliosisClinicalPanel::onVisitKeyEdited()
{
    const QString key = visitKey();
    SettingsStore::instance()->setScoliosisVisitKey(key);
    Q_EMIT visitListRequested(key);
}

void ScoliosisClinicalPanel::onSaveVisitClicked()
{
    const QString key = visitKey();
    // Stores the key here as well, so the remembered key is the one the visit is saved under even
    // if the field has not reported a finished edit.
    SettingsStore::instance()->setScoliosisVisitKey(key);
    Q_EMIT visitSaveRequested(key, visitNoteEdit_->text().trimmed());
    // The note has already been handed over with the signal. It is cleared without waiting for a
    // result, so that it is not attached to the next visit by mistake.
    visitNoteEdit_->clear();
}

void ScoliosisClinicalPanel::onCompareVisitClicked()
{
    // The button has two roles. While a comparison is shown it closes it, and the empty id in the
    // signal means "compare with nothing".
    if (!compareVisitId_.isEmpty()) {
        Q_EMIT visitCompareRequested(visitKey(), QString());
        return;
    }
    const int row = visitTable_->currentRow();
    // currentRow() is -1 when no cell is current. The upper bound is tested against visits_,
    // because that is the container indexed next.
    if (row < 0 || row >= static_cast<int>(visits_.size()))
        return;
    const QString id = QString::fromStdString(visits_[static_cast<std::size_t>(row)].id);
    // An empty id would be read as the request to close a comparison, so a visit without one is
    // not sent.
    if (!id.isEmpty())
        Q_EMIT visitCompareRequested(visitKey(), id);
}

void ScoliosisClinicalPanel::onDeleteVisitClicked()
{
    const int row = visitTable_->currentRow();
    if (row < 0 || row >= static_cast<int>(visits_.size()))
        return;
    // The id is copied before the dialog opens. The dialog runs its own event loop, and
    // setVisits() may replace visits_ meanwhile; the confirmed id is still the one that the
    // question named.
    const QString id = QString::fromStdString(visits_[static_cast<std::size_t>(row)].id);
    if (id.isEmpty())
        return;
    // "No" is the default button, so pressing Return in the dialog does not delete anything.
    const auto answer = ortivex::ui::DialogProvider::instance().question(this, Lang::tr("scg_visit_delete"),
        Lang::tr("scg_visit_delete_confirm").arg(id), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        Q_EMIT visitDeleteRequested(visitKey(), id);
}

void ScoliosisClinicalPanel::onVisitRowChanged()
{
    const int row = visitTable_->currentRow();
    const bool hasRow = row >= 0 && row < visitTable_->rowCount();
    // During a comparison the button closes it and stays as setVisits left it.
    if (compareVisitId_.isEmpty())
        compareVisitButton_->setEnabled(hasRow);
    // Deleting needs just a current row, so it stays available during a comparison.
    deleteVisitButton_->setEnabled(hasRow);
}

void ScoliosisClinicalPanel::setVisits(const QString& key, const std::vector<scoliosis::VisitRecord>& visits,
    const QString& compareId, const QString& message)
{
    // The user may be typing another key: the field is left alone then.
    if (visitKey() != key && !visitKeyEdit_->hasFocus()) {
        const QSignalBlocker blocker(visitKeyEdit_);
        visitKeyEdit_->setText(key);
    }
    visits_ = visits;
    // Remembered because onCompareVisitClicked() and onVisitRowChanged() decide by it which of its
    // two roles the compare button has.
    compareVisitId_ = compareId;

    {
        // Changing the row count can alter the selection, and onVisitRowChanged() would then run
        // on a half-filled table. The buttons are therefore brought up to date after this block.
        const QSignalBlocker blocker(visitTable_);
        visitTable_->setRowCount(static_cast<int>(visits_.size()));
        for (int row = 0; row < visitTable_->rowCount(); ++row) {
            const scoliosis::VisitRecord& visit = visits_[static_cast<std::size_t>(row)];
            // In column order. An "R" after the MT angle marks a visit that has a radiograph.
            const QString cells[] = {analysisVisitDate(visit),
                analysisDegrees(visit.mtCobb) + (visit.radiograph ? QStringLiteral(" R") : QString()),
                analysisDegrees(visit.tlCobb), analysisDegrees(visit.atr),
                QString::fromStdString(visit.note)};
            // The empty test comes first, since otherwise a visit without an id would match "no
            // comparison" and be coloured.
            const bool compared = !compareId.isEmpty() && QString::fromStdString(visit.id) == compareId;
            for (int column = 0; column < 5; ++column) {
                auto* item = new QTableWidgetItem(cells[column]);
                if (compared)
                    item->setBackground(kAnalysisCompareRowColour);
                // The table takes ownership of the item and deletes the one it replaces, so
                // refilling the table does not pile up old items.
                visitTable_->setItem(row, column, item);
            }
        }
        visitTable_->resizeColumnsToContents();
    }
    trendWidget_->setVisits(visits_);

    // Read again after the refill, because the earlier current row may be gone when the new list
    // is shorter.
    const int row = visitTable_->currentRow();
    const bool hasRow = row >= 0 && row < visitTable_->rowCount();
    if (compareId.isEmpty()) {
        compareVisitButton_->setText(Lang::tr("scg_visit_compare"));
        compareVisitButton_->setEnabled(hasRow);
    } else {
        compareVisitButton_->setText(Lang::tr("scg_visit_compare_off"));
        // Closing a comparison needs no selected visit, so the button is enabled whatever the
        // current row is.
        compareVisitButton_->setEnabled(true);
    }
    deleteVisitButton_->setEnabled(hasRow);

    // The time in front lets the user see that a repeated message is a new one. An empty message
    // removes the old text, so it does not linger beside a newer list.
    if (message.isEmpty())
        visitStatusLabel_->clear();
    else
        visitStatusLabel_->setText(
            QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" · ") + message);
}

} // namespace scoliosis::ui

/*
 * Builds the page where a brace design is checked, given its shell and mould settings and
 * exported, and keeps that page in step with results passed in from outside. User edits leave
 * through the spin and combo bindings or as request signals, and nothing here computes geometry.
 * Results come back through the setters, which store what other methods need and rewrite the
 * widgets with signals blocked or a sync flag raised, so that a refresh is not taken for an edit.
 * The setters test their widgets for null, so they may run before those widgets exist. The design
 * flag, the error flag and the two export-blocked flags together decide which export reason is
 * shown.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/components/tools/SliceContourView.h"

#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// Page 7 of the clinical panel: checks, shell and mould-block settings, shell
// metrics, the manufacturing plan and the exports; and the setters through
// which the workflow's design, checks, metrics, plan and section arrive.

namespace scoliosis::ui {

namespace {

// Both strings point to literals, so the struct can be copied freely and owns nothing.
struct FinalSeverityStyle {
    const char* marker;
    const char* colour; ///< null: the list's own text colour
};

/// Marker and colour of a validation row by severity 0 ok, 1 info, 2 warning, 3 error.
FinalSeverityStyle finalSeverityStyle(std::uint8_t severity)
{
    switch (severity) {
    case kValidationOk:
        return {"✓", "#16a34a"};
    case kValidationInfo:
        return {"ℹ", "#3b82f6"};
    case kValidationWarning:
        return {"▲", "#d97706"};
    case kValidationError:
        return {"✕", "#dc2626"};
    // A severity outside the four known ones still gives a usable row: the finding's text appears
    // without a marker and in the list's own colour.
    default:
        return {"", nullptr};
    }
}

/// The finding's translated text with its values filled into %1, %2 ... in
/// one pass (a pad named "%2" stays as typed); a pad of the catalogue is
/// named as the pad list names it.
QString finalFindingText(const scoliosis::ValidationItem& item)
{
    // The order of item.args decides the placeholder, the first argument filling %1 and the second
    // %2, so a translation may reorder the placeholders but the code that creates the finding may
    // not reorder the arguments.
    QStringList args;
    for (const std::string& arg : item.args)
        args << ScoliosisClinicalPanel::padDisplayName(arg);
    return Lang::fillPlaceholders(Lang::tr(item.key.c_str()), args);
}

// Copies the points into the list type that a SliceContourView contour is built from; an empty
// vector gives an empty list.
QList<QPointF> finalContourPoints(const std::vector<QPointF>& points)
{
    return QList<QPointF>(points.begin(), points.end());
}

} // namespace

// Creates the boxes from top to bottom and connects them at the end. The order matters, because
// the two update calls in between act only on widgets that already exist.
QWidget* ScoliosisClinicalPanel::createFinalPage()
{
    QVBoxLayout* layout = newPageLayout();
    // The page widget is the parent of the layout; it becomes the parent of every box and is also
    // what the caller receives.
    QWidget* content = layout->parentWidget();
    layout->addWidget(createFinalCheckBox(content));
    layout->addWidget(createFinalShellBox(content));
    layout->addWidget(createFinalMfgBox(content));
    // Needs the method combo from the shell box and the two alternative parts of the mould box.
    // The STL button is created later with the thermoforming caption, which matches the combo's
    // initial index 0.
    updateMethodWidgets();
    // The design file button is not kept in a member: the export box hands it back through this
    // reference and only connectFinalPage uses it.
    QPushButton* designFileButton = nullptr;
    layout->addWidget(createFinalExportBox(content, designFileButton));
    // Runs after the export box so that the reason label and the tooltips of both export buttons
    // can be filled from the flags already stored, even if validation arrived before the page was
    // built.
    updateExportReasons();
    layout->addStretch(1);
    // Connected last on purpose: filling an empty combo moves its index from -1 to 0 and emits a
    // change, which would otherwise be recorded as an edit of the design.
    connectFinalPage(designFileButton);
    return content;
}

QWidget* ScoliosisClinicalPanel::createFinalCheckBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_check_box"), parent);
    auto* boxLayout = new QVBoxLayout(box);
    checkList_ = withTutorialId(new QListWidget(box), "tutorial.scoliosis.checkList");
    checkList_->setMinimumHeight(170);
    checkList_->setWordWrap(true);
    checkList_->setSelectionMode(QAbstractItemView::NoSelection);
    boxLayout->addWidget(checkList_);
    boxLayout->addWidget(makeHintLabel(Lang::tr("scg_check_hint"), box));
    return box;
}

QWidget* ScoliosisClinicalPanel::createFinalShellBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_shell_box"), parent);
    auto* form = new QFormLayout(box);
    const QString mm = QStringLiteral(" mm");
    // The position of an item is its stored value: connectFinalPage casts the index to
    // ShellMaterial and refreshFinalPageWidgets casts it back. Choosing PA12, for example, stores
    // value 2. Items must therefore keep the order of the enum, and a new one needs its enum value
    // at the same position.
    materialCombo_ = new QComboBox(box);
    // Material names are the same in every language.
    materialCombo_->addItems({QStringLiteral("PP"), QStringLiteral("PE"), QStringLiteral("PA12"),
        QStringLiteral("PA11"), QStringLiteral("PETG")});
    // The index is cast to ShellMethod in the same way as the material, and updateMethodWidgets
    // also relies on thermoforming being item 0.
    methodCombo_ = withTutorialId(new QComboBox(box), "tutorial.scoliosis.methodCombo");
    methodCombo_->addItems({Lang::tr("scg_method_thermoform"), QStringLiteral("SLS"), QStringLiteral("MJF"),
        Lang::tr("scg_method_fff")});
    wallSpin_ = makeSpin(box, 1, mm, 1.5, 8.0, 0.1);
    edgeWallSpin_ = makeSpin(box, 1, mm, 1.0, 8.0, 0.1);
    edgeFalloffSpin_ = makeSpin(box, 0, mm, 0.0, 80.0, 1.0);
    buildShellButton_ = withTutorialId(
        new QPushButton(Lang::tr("scg_build_shell"), box), "tutorial.scoliosis.buildShellButton");
    buildShellButton_->setCursor(Qt::PointingHandCursor);
    metricsLabel_ = new QLabel(Lang::tr("scg_metrics_empty"), box);
    metricsLabel_->setTextFormat(Qt::RichText);
    metricsLabel_->setWordWrap(true);
    form->addRow(Lang::tr("scg_material"), materialCombo_);
    form->addRow(Lang::tr("scg_method"), methodCombo_);
    form->addRow(Lang::tr("scg_wall_thickness"), wallSpin_);
    form->addRow(Lang::tr("scg_edge_wall"), edgeWallSpin_);
    form->addRow(Lang::tr("scg_edge_falloff"), edgeFalloffSpin_);
    form->addRow(buildShellButton_);
    form->addRow(metricsLabel_);
    return box;
}

// Holds two alternatives, a hint for printed braces and the mould block form. The form sits in a
// widget of its own so that updateMethodWidgets can hide all its rows, the plan and the export
// button with one call.
QWidget* ScoliosisClinicalPanel::createFinalMfgBox(QWidget* parent)
{
    mfgBox_ = withTutorialId(new QGroupBox(Lang::tr("scg_mfg_box"), parent), "tutorial.scoliosis.mfgBox");
    auto* boxLayout = new QVBoxLayout(mfgBox_);
    printHintLabel_ = makeHintLabel(Lang::tr("scg_mfg_print_hint"), mfgBox_);
    boxLayout->addWidget(printHintLabel_);
    mouldBlockWidget_ = new QWidget(mfgBox_);
    auto* form = new QFormLayout(mouldBlockWidget_);
    // The group box layout already supplies margins; the nested form would be indented a second
    // time with its own.
    form->setContentsMargins(0, 0, 0, 0);
    const QString mm = QStringLiteral(" mm");
    blockWidthSpin_ = makeSpin(mouldBlockWidget_, 0, mm, 100.0, 2000.0, 10.0);
    blockDepthSpin_ = makeSpin(mouldBlockWidget_, 0, mm, 100.0, 2000.0, 10.0);
    blockHeightSpin_ = makeSpin(mouldBlockWidget_, 0, mm, 100.0, 2000.0, 10.0);
    blockMarginSpin_ = makeSpin(mouldBlockWidget_, 0, mm, 0.0, 150.0, 5.0);
    blockAllowanceSpin_ = makeSpin(mouldBlockWidget_, 0, mm, 0.0, 30.0, 1.0);
    // The order is fixed by the binding, which stores foam as true for the second item and false
    // for the first.
    foamCombo_ = makeKeyCombo(mouldBlockWidget_, {"scs_mfg_foam_pu", "scs_mfg_foam_eps"});
    // The foam names are long: sized by its longest item the combo would widen
    // the page past the side panel, so it takes the row's width and elides.
    foamCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    foamCombo_->setMinimumContentsLength(8);
    mfgPlanLabel_ = new QLabel(Lang::tr("scg_mfg_plan_empty"), mouldBlockWidget_);
    // setManufacturingPlan writes line breaks and coloured spans into this label, so the format is
    // set explicitly and not left to detection.
    mfgPlanLabel_->setTextFormat(Qt::RichText);
    mfgPlanLabel_->setWordWrap(true);
    exportMouldButton_ = withTutorialId(new QPushButton(Lang::tr("scg_mfg_export_btn"), mouldBlockWidget_),
        "tutorial.scoliosis.exportMouldButton");
    exportMouldButton_->setCursor(Qt::PointingHandCursor);
    exportMouldButton_->setToolTip(Lang::tr("scg_mfg_export_tip"));
    // Starts from the stored flag, since setValidation may have run before this button existed.
    exportMouldButton_->setEnabled(!mouldExportBlocked_);
    form->addRow(Lang::tr("scg_mfg_block_w"), blockWidthSpin_);
    form->addRow(Lang::tr("scg_mfg_block_d"), blockDepthSpin_);
    form->addRow(Lang::tr("scg_mfg_block_h"), blockHeightSpin_);
    form->addRow(Lang::tr("scg_mfg_margin"), blockMarginSpin_);
    form->addRow(Lang::tr("scg_mfg_allowance"), blockAllowanceSpin_);
    form->addRow(Lang::tr("scg_mfg_foam"), foamCombo_);
    form->addRow(mfgPlanLabel_);
    form->addRow(exportMouldButton_);
    boxLayout->addWidget(mouldBlockWidget_);
    return mfgBox_;
}

// Returns the box and passes the design file button back through the reference, which must be set
// before connectFinalPage uses it.
QWidget* ScoliosisClinicalPanel::createFinalExportBox(QWidget* parent, QPushButton*& designFileButton)
{
    auto* box = new QGroupBox(Lang::tr("scg_export_box"), parent);
    auto* boxLayout = new QVBoxLayout(box);
    exportReasonLabel_ = makeStatusLabel(box);
    exportReasonLabel_->setProperty("error", true);
    exportStlButton_ = withTutorialId(
        new QPushButton(Lang::tr("scg_export_stl"), box), "tutorial.scoliosis.exportStlButton");
    exportStlButton_->setCursor(Qt::PointingHandCursor);
    exportStlButton_->setEnabled(false);
    exportReportButton_ = withTutorialId(
        makeSecondaryButton(Lang::tr("scg_export_report"), box), "tutorial.scoliosis.exportReportButton");
    exportReportButton_->setToolTip(Lang::tr("scg_export_report_tip"));
    designFileButton = makeSecondaryButton(Lang::tr("scg_design_export"), box);
    pageStatusLabels_[7] = makeStatusLabel(box);
    boxLayout->addWidget(exportReasonLabel_);
    boxLayout->addWidget(exportStlButton_);
    boxLayout->addWidget(exportReportButton_);
    boxLayout->addWidget(designFileButton);
    boxLayout->addWidget(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(7), box));
    boxLayout->addWidget(pageStatusLabels_[7]);
    return box;
}

void ScoliosisClinicalPanel::connectFinalPage(QPushButton* designFileButton)
{
    // Every spin is an uncommitted edit of its own field; combos commit at once.
    bindSpin(wallSpin_, [](scoliosis::BraceDesign& d, double v) { d.shell.wall = v; });
    bindSpin(edgeWallSpin_, [](scoliosis::BraceDesign& d, double v) { d.shell.edgeWall = v; });
    bindSpin(edgeFalloffSpin_, [](scoliosis::BraceDesign& d, double v) { d.shell.edgeFalloff = v; });
    bindSpin(blockWidthSpin_, [](scoliosis::BraceDesign& d, double v) { d.mouldBlock.width = v; });
    bindSpin(blockDepthSpin_, [](scoliosis::BraceDesign& d, double v) { d.mouldBlock.depth = v; });
    bindSpin(blockHeightSpin_, [](scoliosis::BraceDesign& d, double v) { d.mouldBlock.height = v; });
    bindSpin(blockMarginSpin_, [](scoliosis::BraceDesign& d, double v) { d.mouldBlock.margin = v; });
    bindSpin(blockAllowanceSpin_, [](scoliosis::BraceDesign& d, double v) { d.mouldBlock.allowance = v; });
    bindCombo(materialCombo_,
        [](scoliosis::BraceDesign& d, int index) { d.shell.material = static_cast<ShellMaterial>(index); });
    bindCombo(methodCombo_,
        [](scoliosis::BraceDesign& d, int index) { d.shell.method = static_cast<ShellMethod>(index); });
    // The form follows the combo even when no design takes the edit yet.
    connect(methodCombo_, &QComboBox::currentIndexChanged, this, [this] { updateMethodWidgets(); });
    // Reduces the index to a flag; index 0, and also -1 for no selection, gives false.
    bindCombo(foamCombo_, [](scoliosis::BraceDesign& d, int index) { d.mouldBlock.foam = index == 1; });

    // The shell and the mould are made from the design the workflow holds: a
    // value still waiting for its commit goes first.
    connect(buildShellButton_, &QPushButton::clicked, this, [this] {
        flushPendingCommit();
        Q_EMIT buildShellRequested();
    });
    connect(exportMouldButton_, &QPushButton::clicked, this, [this] {
        flushPendingCommit();
        Q_EMIT exportMouldRequested();
    });
    connect(exportStlButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportStlRequested);
    connect(exportReportButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportReportRequested);
    connect(
        designFileButton, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportDesignFileRequested);
}

// Shows either the mould form or the print hint, never both, and words the STL button to match. It
// is called on page creation, on a change of the combo and after a refresh, and skips widgets that
// do not exist yet.
void ScoliosisClinicalPanel::updateMethodWidgets()
{
    // Without a combo, thermoforming is assumed, the same method the combo starts on.
    const bool thermoforming = !methodCombo_ || methodCombo_->currentIndex() == 0;
    if (mouldBlockWidget_)
        mouldBlockWidget_->setVisible(thermoforming);
    if (printHintLabel_)
        printHintLabel_->setVisible(!thermoforming);
    if (exportStlButton_)
        exportStlButton_->setText(Lang::tr(thermoforming ? "scg_export_stl" : "scg_export_stl_print"));
}

// Turns the stored flags into the text under the export box and the tooltips of both export
// buttons. It changes no enabled state, and has to run again whenever hasDesign_,
// hasErrorFindings_ or one of the blocked flags changes.
void ScoliosisClinicalPanel::updateExportReasons()
{
    QString braceReason;
    // The first obstacle wins: no valid design, then error findings, then the shell. With a valid
    // design and no errors, a blocked brace export is explained by the shell, and the text quotes
    // the translated caption of the build button so that the two agree.
    if (braceExportBlocked_) {
        if (!hasDesign_)
            braceReason = Lang::tr("scg_export_reason_design");
        else if (hasErrorFindings_)
            braceReason = Lang::tr("scg_export_reason_errors");
        else
            braceReason = Lang::tr("scg_export_reason_shell").arg(Lang::tr("scg_build_shell"));
    }
    // Empty means the mould export is not blocked; the checks below use that instead of the flag.
    QString mouldReason;
    if (mouldExportBlocked_)
        mouldReason
            = Lang::tr(hasDesign_ ? "scg_export_reason_errors_mould" : "scg_export_reason_design_mould");

    // The label speaks for the brace export, with a note added when the mould can still be
    // exported. If only the mould is blocked, the label stays hidden and the reason appears just
    // in the mould button's tooltip.
    if (exportReasonLabel_) {
        QString text = braceReason;
        if (!braceReason.isEmpty() && mouldReason.isEmpty())
            text += QLatin1Char(' ') + Lang::tr("scg_export_mould_ok_note");
        exportReasonLabel_->setText(text);
        exportReasonLabel_->setVisible(!text.isEmpty());
    }
    // An empty reason clears the tooltip left from an earlier block.
    if (exportStlButton_)
        exportStlButton_->setToolTip(braceReason);
    if (exportMouldButton_)
        exportMouldButton_->setToolTip(mouldReason.isEmpty() ? Lang::tr("scg_mfg_export_tip") : mouldReason);
}

// Converts each size with lengthValue before joining them; the three strings are inserted in one
// pass, so none is searched for placeholders.
QString ScoliosisClinicalPanel::formatDimensions(double x, double y, double z)
{
    using ortivex::measure::lengthValue;
    return QStringLiteral("%1 × %2 × %3").arg(lengthValue(x, 0), lengthValue(y, 0), lengthValue(z, 0));
}

// Tests from the most basic failure upwards: no design, then a failed mould, then the figures. The
// stale shell warning is therefore only added to a complete summary.
QString ScoliosisClinicalPanel::designSummaryText() const
{
    if (!hasDesign_)
        return Lang::tr("scg_design_none");
    if (!designFigures_.mouldOk)
        return Lang::tr("scg_design_mould_failed");
    QString text = Lang::tr("scg_design_summary")
                       .arg(ortivex::measure::lengthValue(designFigures_.deepestPressureMm, 1),
                           ortivex::measure::lengthValue(designFigures_.widestReliefMm, 1),
                           QString::number(design_.pads.size()));
    if (designFigures_.shellStale)
        text += QStringLiteral("<br/><span style='color:#f59e0b'>") + Lang::tr("scg_shell_stale")
            + QStringLiteral("</span>");
    return text;
}

QString ScoliosisClinicalPanel::perfStatsText() const
{
    // The open area is stored as a fraction and shown as a percentage, so 0.125 is passed on as
    // 12.5.
    return Lang::tr("scg_perf_stats")
        .arg(QString::number(designFigures_.holeCount), QString::number(designFigures_.strapSlotCount),
            ortivex::measure::number(designFigures_.openAreaFraction * 100.0, 1));
}

// Stores the design with its derived figures first and refreshes the widgets afterwards, because
// the refresh and the text helpers read the members and not the arguments.
void ScoliosisClinicalPanel::setDesign(const scoliosis::BraceDesign& design,
    const std::vector<double>& padHeights, const std::vector<double>& strapLevels, int holeCount,
    int strapSlotCount, double deepestPressureMm, double widestReliefMm, double openAreaFraction,
    bool mouldOk, bool shellStale)
{
    // The user's newer value is still on its way to the workflow: a design
    // computed from an older one would jump the control back.
    if (previewTimer_.isActive())
        return;
    design_ = design;
    padHeights_ = padHeights;
    strapLevels_ = strapLevels;
    // An invalid design is still stored; only this flag tells the summary and the export reasons
    // that it does not count.
    hasDesign_ = design.valid;
    // Filled by position: the two counts, the three doubles and the two flags must follow the
    // field order of the struct. Swapping two of the same type would still compile and show the
    // wrong figure.
    designFigures_ = {
        holeCount, strapSlotCount, deepestPressureMm, widestReliefMm, openAreaFraction, mouldOk, shellStale};
    // The selection is an index into the pads, so it must not outlive a shorter list. With three
    // pads, index 2 is kept and index 3 becomes -1, meaning none. This has to precede the refresh.
    if (selectedPad_ >= static_cast<int>(design_.pads.size()))
        selectedPad_ = -1;
    refreshDesignWidgets();
    updateExportReasons();
    if (designSummaryLabel_)
        designSummaryLabel_->setText(designSummaryText());
    if (perfStatsLabel_)
        perfStatsLabel_->setText(perfStatsText());
}

// Stores the export flags, updates the controls that depend on them and rebuilds the list of
// findings.
void ScoliosisClinicalPanel::setValidation(
    const std::vector<scoliosis::ValidationItem>& items, bool braceExportBlocked, bool mouldExportBlocked)
{
    braceExportBlocked_ = braceExportBlocked;
    mouldExportBlocked_ = mouldExportBlocked;
    // Kept separately from the blocked flag so that updateExportReasons can tell errors apart from
    // a shell that is the obstacle; it must be set before that call.
    hasErrorFindings_ = std::any_of(items.begin(), items.end(),
        [](const scoliosis::ValidationItem& item) { return item.severity == kValidationError; });
    updateShellControls();
    if (exportMouldButton_)
        exportMouldButton_->setEnabled(!mouldExportBlocked_);
    updateExportReasons();
    // Only the list needs the page; the flags above are already stored for when it is created.
    if (!checkList_)
        return;

    // Holds pointers to avoid copying the findings. They point into items and are valid only
    // during this call, so they must not be stored.
    std::vector<const scoliosis::ValidationItem*> sorted;
    sorted.reserve(items.size());
    for (const scoliosis::ValidationItem& item : items)
        sorted.push_back(&item);
    // Most severe first, with findings of equal severity left in the order they arrived:
    // severities 1, 3, 0, 3 become 3, 3, 1, 0. A plain sort would not guarantee the order of the
    // two errors.
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->severity > b->severity; });
    checkList_->clear();
    for (const scoliosis::ValidationItem* item : sorted) {
        const FinalSeverityStyle style = finalSeverityStyle(item->severity);
        // Constructing the item with the list as parent appends it and gives the list ownership,
        // and the later clear() deletes it. Marker and text go into one arg call, so a %1 inside a
        // finding, such as a typed pad name, is not replaced.
        auto* row = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(QString::fromUtf8(style.marker), finalFindingText(*item)),
            checkList_);
        if (style.colour)
            row->setForeground(QColor(QString::fromLatin1(style.colour)));
    }
}

void ScoliosisClinicalPanel::setBraceMetrics(
    bool watertight, double areaCm2, double weightG, double heightMm, double maxCircumferenceMm)
{
    if (!metricsLabel_)
        return;
    using ortivex::measure::lengthValue;
    // The closure owns copies of the values, so it does not depend on this call's arguments
    // staying alive. Units and translations are looked up when it runs, not when it is created.
    paneltexts::showComposed(metricsLabel_, [=] {
        return Lang::tr("scg_metrics_text")
            .arg(ortivex::measure::number(weightG, 0), ortivex::measure::areaCm2Value(areaCm2, 0),
                lengthValue(heightMm, 0), lengthValue(maxCircumferenceMm, 0),
                Lang::tr(watertight ? "scg_watertight_yes" : "scg_watertight_no"));
    });
}

// Writes the plan as text and sets the mould export button. A plan that does not fit the stock or
// cannot be thermoformed is reported in red, but these notes do not themselves disable the button.
void ScoliosisClinicalPanel::setManufacturingPlan(const scoliosis::MouldResult& plan)
{
    if (!mfgPlanLabel_)
        return;
    // A plan that is not ok has no sizes worth showing: the placeholder text returns and the
    // export is disabled whatever validation said.
    if (!plan.ok) {
        mfgPlanLabel_->setText(Lang::tr("scg_mfg_plan_empty"));
        if (exportMouldButton_)
            exportMouldButton_->setEnabled(false);
        return;
    }
    // The rotated wording is used only if the plan fits at all; fitsRotated is ignored otherwise.
    QString fit;
    if (plan.fits)
        fit = Lang::tr(plan.fitsRotated ? "scs_mfg_fits_rotated" : "scs_mfg_fits");
    else
        fit = QStringLiteral("<span style='color:#dc2626'><b>%1</b></span>").arg(Lang::tr("scs_mfg_not_fit"));
    // The first arg call fills %1 to %3 in one pass and the second puts the layer count into the
    // lowest placeholder left, %4.
    QString text = Lang::tr("scg_mfg_plan_summary")
                       .arg(formatDimensions(plan.sizeX, plan.sizeY, plan.sizeZ),
                           formatDimensions(plan.stockX, plan.stockY, plan.stockZ), fit)
                       .arg(plan.layers);
    if (plan.thermoformable) {
        using ortivex::measure::lengthValue;
        text += QStringLiteral("<br>")
            + Lang::tr("scg_mfg_plan_sheet")
                  .arg(lengthValue(plan.sheetThickness, 0), lengthValue(plan.sheetWidth, 0),
                      lengthValue(plan.sheetLength, 0), QString::number(plan.ovenMinC),
                      QString::number(plan.ovenMaxC), QString::number(plan.heatMinutes));
    } else {
        text += QStringLiteral("<br><span style='color:#dc2626'>%1</span>")
                    .arg(Lang::tr("scs_mfg_not_thermoformable"));
    }
    mfgPlanLabel_->setText(text);
    // A good plan is not enough to allow the export; a block set by validation still holds.
    if (exportMouldButton_)
        exportMouldButton_->setEnabled(!mouldExportBlocked_);
}

// Shows one cross-section: selects its level in the combo, draws whichever contours exist and
// writes the info line.
void ScoliosisClinicalPanel::setSection(int level, const std::vector<QPointF>& scanContour,
    const std::vector<QPointF>& braceContour, double zMm, double atrDeg)
{
    if (!sectionView_)
        return;
    if (sectionLevelCombo_) {
        // The combo follows the section shown; its own handler requests nothing meanwhile.
        const bool wasSyncing = syncing_;
        syncing_ = true;
        // A level the combo does not list gives -1, and the current choice is left alone instead
        // of being cleared.
        const int index = sectionLevelCombo_->findData(level);
        if (index >= 0)
            sectionLevelCombo_->setCurrentIndex(index);
        // Restores the previous value instead of writing false, so that a call made during a wider
        // sync does not end that sync early.
        syncing_ = wasSyncing;
    }

    // Empty contours are left out. If both are empty, the view still receives an empty list, so
    // the previous section does not stay on screen.
    QList<SliceContourView::Contour> contours;
    if (!scanContour.empty())
        contours.push_back({finalContourPoints(scanContour), QColor(0x94, 0xa3, 0xb8), true});
    if (!braceContour.empty())
        contours.push_back({finalContourPoints(braceContour), QColor(0x3b, 0x82, 0xf6), false});
    sectionView_->setContours(contours);

    if (sectionInfoLabel_) {
        // The capture copies the whole scan contour, level and figures, so the closure stays valid
        // after this call. The scan alone decides the wording: with a brace contour but no scan
        // contour, the label reports an empty section.
        paneltexts::showComposed(sectionInfoLabel_, [=] {
            return scanContour.empty() ? Lang::tr("scg_section_empty")
                                       : Lang::tr("scg_section_info")
                                             .arg(levelName(level), ortivex::measure::lengthValue(zMm, 0),
                                                 ortivex::measure::number(atrDeg, 1));
        });
    }
}

// Copies the stored design into the controls without producing edits.
void ScoliosisClinicalPanel::refreshFinalPageWidgets()
{
    // The combo stands for the whole page here: createFinalPage creates it together with all the
    // spins and combos used below, which are not tested one by one.
    if (!methodCombo_)
        return;
    const scoliosis::BraceShell& shell = design_.shell;
    const scoliosis::MouldBlock& block = design_.mouldBlock;
    const std::pair<QDoubleSpinBox*, double> spins[] = {
        {wallSpin_, shell.wall},
        {edgeWallSpin_, shell.edgeWall},
        {edgeFalloffSpin_, shell.edgeFalloff},
        {blockWidthSpin_, block.width},
        {blockDepthSpin_, block.depth},
        {blockHeightSpin_, block.height},
        {blockMarginSpin_, block.margin},
        {blockAllowanceSpin_, block.allowance},
    };
    for (const auto& [spin, value] : spins) {
        // Blocks the bound edit handler for this one write; the blocker is released at the end of
        // each pass. setValue also clamps to the spin's range, so an out-of-range value looks
        // different in the control while design_ keeps its own.
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
    const std::pair<QComboBox*, int> combos[] = {
        {materialCombo_, static_cast<int>(shell.material)},
        {methodCombo_, static_cast<int>(shell.method)},
        {foamCombo_, block.foam ? 1 : 0},
    };
    for (const auto& [combo, index] : combos) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
    // The blocked signal also silenced the combo's own handler, so the form, the hint and the STL
    // caption have to be switched explicitly.
    updateMethodWidgets();
    updateShellControls();
}

} // namespace scoliosis::ui

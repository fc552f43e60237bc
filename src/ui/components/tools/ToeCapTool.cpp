/*
 * Builds the toe cap panel and turns its fields into one parameter set. Edits restart a short
 * timer, and when it runs out emitParams sends everything together; Apply sends a waiting set at
 * once. In the other direction, setBoxMetrics brings computed dimensions back and shows them in
 * the fields the user hasn't taken over. Each of the four dimensions has a manual flag that
 * decides whether its field is input or display, and an automatic one is sent as 0. The resetting_
 * flag mutes the field handlers while defaults are restored.
 */
#include "ui/components/tools/ToeCapTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelTexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Quiet time after the last edit, since each edit starts the wait anew: changes at 0, 100 and 200
// ms lead to one paramsChanged at about 350 ms.
constexpr int kToeCapParamDelayMs = 150;
const char* const kToeCapPickStyle
    = "QPushButton:checked { background-color: #2d7ff9; color: white; font-weight: bold; }";
// Grey italics mark a dimension that is automatic rather than typed in; setDimensionManual
// switches the look.
const char* const kToeCapAutoStyle = "QDoubleSpinBox { color: #8b919a; font-style: italic; }";

// The buttons are checkable but not in an exclusive group; setActivePick keeps at most one of them
// checked.
QPushButton* makeToeCapPick(const char* key, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(Lang::tr(key), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCheckable(true);
    button->setStyleSheet(QString::fromLatin1(kToeCapPickStyle));
    return button;
}

LengthSpinBox* makeToeCapLength(double minMm, double maxMm, double stepMm, double valueMm, QWidget* parent)
{
    auto* box = new LengthSpinBox(parent);
    box->setRange(minMm, maxMm);
    box->setMmSingleStep(stepMm);
    box->setValue(valueMm);
    return box;
}

void addToeCapRow(QFormLayout* form, const char* rowKey, const char* tipKey, QWidget* field)
{
    auto* label = new QLabel(Lang::tr(rowKey), field->parentWidget());
    label->setToolTip(Lang::tr(tipKey));
    field->setToolTip(Lang::tr(tipKey));
    form->addRow(label, field);
}

// Escapes the text before putting it into the markup, so a character such as < in a translation is
// shown and doesn't break the span.
QString toeCapWarning(const QString& text)
{
    return QStringLiteral("<span style='color:#b91c1c'><b>%1</b></span>").arg(text.toHtmlEscaped());
}

} // namespace

ToeCapTool::ToeCapTool(QWidget* parent)
    : QWidget(parent)
{
    // Lets the parameter struct travel in paramsChanged through a queued connection.
    qRegisterMetaType<toecap::ToeCapShapeParams>();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    auto* subtitle = new QLabel(Lang::tr("ort_toecap_subtitle"), this);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* region = new QGroupBox(Lang::tr("ort_toecap_region_group"), this);
    auto* regionLayout = new QVBoxLayout(region);
    pickFirst_ = makeToeCapPick("ort_afo_pick_first_metatarsal", "tutorial.toeCap.pickM1Button", region);
    pickFifth_ = makeToeCapPick("ort_afo_pick_fifth_metatarsal", "tutorial.toeCap.pickM5Button", region);
    pickHeel_ = makeToeCapPick("ort_afo_pick_heel", "tutorial.toeCap.pickHeelButton", region);
    regionLayout->addWidget(pickFirst_);
    regionLayout->addWidget(pickFifth_);
    regionLayout->addWidget(pickHeel_);
    prefillLabel_ = new QLabel(region);
    prefillLabel_->setObjectName(QStringLiteral("tutorial.toeCap.prefillLabel"));
    prefillLabel_->setWordWrap(true);
    prefillLabel_->setStyleSheet(QStringLiteral("color: #15803d;"));
    prefillLabel_->hide();
    regionLayout->addWidget(prefillLabel_);
    layout->addWidget(region);

    auto* shape = new QGroupBox(Lang::tr("ort_toecap_shape_group"), this);
    shape->setObjectName(QStringLiteral("tutorial.toeCap.shapeGroup"));
    auto* shapeForm = new QFormLayout(shape);
    clearance_ = makeToeCapLength(0.0, 15.0, 0.5, 3.0, shape);
    mtpAllowance_ = makeToeCapLength(0.0, 15.0, 0.5, 1.0, shape);
    addToeCapRow(shapeForm, "ort_toecap_clearance", "ort_toecap_clearance_tip", clearance_);
    addToeCapRow(shapeForm, "ort_toecap_mtp_allowance", "ort_toecap_mtp_allowance_tip", mtpAllowance_);
    // The order mouth height, tip height, length, width is the index into dimensions_.
    // setBoxMetrics and emitParams rely on the same order, so a change here must be made there
    // too.
    static const char* const kDimensionKeys[4][2]
        = {{"ort_toecap_mouth_height", "ort_toecap_mouth_height_tip"},
            {"ort_toecap_tip_height", "ort_toecap_tip_height_tip"},
            {"ort_toecap_length", "ort_toecap_length_tip"}, {"ort_toecap_width", "ort_toecap_width_tip"}};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QWidget(shape);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        AutoDimension& dimension = dimensions_[static_cast<std::size_t>(i)];
        // Heights (index 0 and 1) go up to 150 mm, length and width up to 250 mm. The minimum of 0
        // stands for automatic, and a spin box shows its special text exactly at the minimum.
        dimension.field = makeToeCapLength(0.0, i < 2 ? 150.0 : 250.0, 1.0, 0.0, row);
        dimension.field->setSpecialValueText(Lang::tr("ort_toecap_auto"));
        // Reports a typed value when entry is finished, not digit by digit: typing 120 doesn't
        // first pass 1 and 12 on as manual dimensions.
        dimension.field->setKeyboardTracking(false);
        dimension.autoButton = new QToolButton(row);
        dimension.autoButton->setText(QStringLiteral("\u21ba"));
        dimension.autoButton->setAutoRaise(true);
        dimension.autoButton->setToolTip(Lang::tr("ort_toecap_auto_reset_tip"));
        rowLayout->addWidget(dimension.field, 1);
        rowLayout->addWidget(dimension.autoButton);
        auto* label = new QLabel(Lang::tr(kDimensionKeys[i][0]), shape);
        label->setToolTip(Lang::tr(kDimensionKeys[i][1]));
        dimension.field->setToolTip(Lang::tr(kDimensionKeys[i][1]));
        shapeForm->addRow(label, row);
        setDimensionManual(i, false);
    }
    toeShape_ = new QComboBox(shape);
    // The number stored with each item is what emitParams sends, so entries can be reordered or
    // renamed without changing the value that goes out.
    toeShape_->addItem(Lang::tr("ort_toecap_toe_shape_square"), 0);
    toeShape_->addItem(Lang::tr("ort_toecap_toe_shape_round"), 1);
    toeShape_->addItem(Lang::tr("ort_toecap_toe_shape_anatomic"), 2);
    addToeCapRow(shapeForm, "ort_toecap_toe_shape", "ort_toecap_toe_shape_tip", toeShape_);
    edgeRadius_ = makeToeCapLength(0.0, 20.0, 0.5, 0.0, shape);
    edgeRadius_->setSpecialValueText(Lang::tr("ort_toecap_auto"));
    addToeCapRow(shapeForm, "ort_toecap_edge_radius", "ort_toecap_edge_radius_tip", edgeRadius_);
    auto* dimsHint = new QLabel(Lang::tr("ort_toecap_dims_hint"), shape);
    dimsHint->setWordWrap(true);
    dimsHint->setStyleSheet(QStringLiteral("color: #6b7280;"));
    shapeForm->addRow(dimsHint);
    metricsLabel_ = new QLabel(shape);
    metricsLabel_->setWordWrap(true);
    metricsLabel_->setStyleSheet(QStringLiteral("color: #6b7280;"));
    metricsLabel_->setTextFormat(Qt::RichText);
    shapeForm->addRow(metricsLabel_);
    auto* resetRow = new QHBoxLayout();
    resetRow->addStretch();
    resetButton_ = new QPushButton(Lang::tr("common_reset_defaults"), shape);
    resetRow->addWidget(resetButton_);
    shapeForm->addRow(resetRow);
    layout->addWidget(shape);

    auto* join = new QGroupBox(Lang::tr("ort_toecap_join_group"), this);
    auto* joinForm = new QFormLayout(join);
    cutOffset_ = makeToeCapLength(-20.0, 20.0, 1.0, 0.0, join);
    band_ = makeToeCapLength(0.5, 40.0, 1.0, 15.0, join);
    addToeCapRow(joinForm, "ort_toecap_cut_offset", "ort_toecap_cut_offset_tip", cutOffset_);
    addToeCapRow(joinForm, "ort_mold_band_label", "ort_toecap_band_tip", band_);
    layout->addWidget(join);

    auto* actions = new QHBoxLayout();
    clearButton_ = new QPushButton(Lang::tr("common_clear"), this);
    applyButton_ = new QPushButton(Lang::tr("common_apply"), this);
    applyButton_->setObjectName(QStringLiteral("tutorial.toeCap.applyButton"));
    applyButton_->setEnabled(false);
    applyButton_->setToolTip(Lang::tr("ort_toecap_need_points"));
    actions->addWidget(clearButton_);
    actions->addWidget(applyButton_);
    layout->addLayout(actions);
    resultLabel_ = new QLabel(this);
    resultLabel_->setWordWrap(true);
    layout->addWidget(resultLabel_);
    layout->addStretch(1);

    paramTimer_ = new QTimer(this);
    paramTimer_->setSingleShot(true);
    paramTimer_->setInterval(kToeCapParamDelayMs);
    setBoxMetrics(ToeCapBoxMetricsEvent {});

    connect(paramTimer_, &QTimer::timeout, this, &ToeCapTool::emitParams);
    // A click on a button that is already checked would uncheck it; setActivePick checks it again,
    // so the pick stays marked. It runs before the signal, so a receiver that answers directly
    // through setPrefillState has the last word on the marked button.
    connect(pickFirst_, &QPushButton::clicked, this, [this] {
        setActivePick(0);
        Q_EMIT pickFirstMetatarsalRequested();
    });
    connect(pickFifth_, &QPushButton::clicked, this, [this] {
        setActivePick(1);
        Q_EMIT pickFifthMetatarsalRequested();
    });
    connect(pickHeel_, &QPushButton::clicked, this, [this] {
        setActivePick(2);
        Q_EMIT pickHeelRequested();
    });
    for (LengthSpinBox* field : {clearance_, mtpAllowance_, edgeRadius_, cutOffset_, band_})
        connect(field, &QDoubleSpinBox::valueChanged, this, &ToeCapTool::restartParamTimer);
    connect(toeShape_, &QComboBox::currentIndexChanged, this, &ToeCapTool::restartParamTimer);
    for (int i = 0; i < 4; ++i) {
        const AutoDimension& dimension = dimensions_[static_cast<std::size_t>(i)];
        // A value above 0 makes the dimension manual, and entering 0 hands it back to automatic:
        // 42 is kept as typed, 0 shows the automatic text.
        connect(dimension.field, &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
            if (resetting_)
                return;
            setDimensionManual(i, value > 0.0);
            restartParamTimer();
        });
        // Clears the flag and empties the field under a blocker, so valueChanged doesn't run as
        // well. The field stays at 0 until setBoxMetrics brings a computed value.
        connect(dimension.autoButton, &QToolButton::clicked, this, [this, i] {
            setDimensionManual(i, false);
            LengthSpinBox* field = dimensions_[static_cast<std::size_t>(i)].field;
            const QSignalBlocker block(field);
            field->setValue(0.0);
            if (!resetting_)
                restartParamTimer();
        });
    }
    connect(resetButton_, &QPushButton::clicked, this, &ToeCapTool::resetToDefaults);
    // Parameters must go out before the apply request. If Apply is clicked 50 ms after an edit,
    // the timer is still running, so it is stopped and the set is sent here; otherwise the last
    // edit has already gone out.
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        uncheckPickButtons();
        if (paramTimer_->isActive()) {
            paramTimer_->stop();
            emitParams();
        }
        Q_EMIT applyRequested();
    });
    // Resets the pick marks and the message but leaves the fields and the Apply button alone; the
    // button follows setPointsState.
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        uncheckPickButtons();
        resultLabel_->clear();
        Q_EMIT clearRequested();
    });
}

// Any index outside 0 to 2 unchecks all three buttons, which is how -1 is used. setChecked emits
// no clicked, so no pick is requested from here.
void ToeCapTool::setActivePick(int index)
{
    pickFirst_->setChecked(index == 0);
    pickFifth_->setChecked(index == 1);
    pickHeel_->setChecked(index == 2);
}

void ToeCapTool::uncheckPickButtons()
{
    setActivePick(-1);
}

// With 2 of 3 points Apply stays disabled and its tooltip says why; with 3 of 3 it is enabled and
// the tooltip is removed. A required count of 0 never counts as ready.
void ToeCapTool::setPointsState(int picked, int required)
{
    pointsReady_ = required > 0 && picked >= required;
    applyButton_->setEnabled(pointsReady_);
    applyButton_->setToolTip(pointsReady_ ? QString() : Lang::tr("ort_toecap_need_points"));
}

// The count is only tested for being above 0 and isn't shown. The pick mark is set in both cases,
// and a `pendingIndex` of -1 leaves no button marked.
void ToeCapTool::setPrefillState(int prefilledCount, bool fromInsoles, int pendingIndex)
{
    if (prefilledCount > 0) {
        prefillLabel_->setText(
            Lang::tr(fromInsoles ? "ort_toecap_prefilled_insoles" : "ort_toecap_prefilled_align"));
        prefillLabel_->show();
    } else {
        prefillLabel_->hide();
    }
    setActivePick(pendingIndex);
}

void ToeCapTool::setBoxMetrics(const ToeCapBoxMetricsEvent& metrics)
{
    const std::array<double, 4> computed {
        metrics.mouthHeightMm, metrics.tipHeightMm, metrics.lengthMm, metrics.widthMm};
    for (std::size_t i = 0; i < dimensions_.size(); ++i) {
        if (dimensions_[i].manual)
            continue;
        // Without the blocker, the field's handler would take a computed value above 0 for user
        // input, mark the dimension manual and start the timer, so the computed size would be sent
        // out as a fixed one.
        const QSignalBlocker block(dimensions_[i].field);
        dimensions_[i].field->setValue(metrics.valid ? computed[i] : 0.0);
    }
    if (!metrics.valid) {
        metricsLabel_->setText(Lang::tr("ort_toecap_metrics_empty").toHtmlEscaped());
        return;
    }
    paneltexts::showComposed(metricsLabel_, [metrics] {
        QStringList lines;
        lines << Lang::tr("ort_toecap_metrics")
                     .arg(ortivex::measure::deg(metrics.frontSlopeDeg))
                     .toHtmlEscaped();
        if (metrics.hasFirstMtp)
            lines << Lang::tr("ort_toecap_metrics_first_mtp")
                         .arg(ortivex::measure::mm(metrics.firstMtpDorsumMm),
                             ortivex::measure::mm(metrics.firstMtpRoofMm))
                         .toHtmlEscaped();
        // Warns when the roof lies more than 0.5 mm below the dorsum. Roof 20 and dorsum 22 give
        // -2, so the warning appears and names 2 mm; a difference of -0.3 passes without one.
        if (metrics.hasFirstMtp && metrics.firstMtpRoofMm - metrics.firstMtpDorsumMm < -0.5)
            lines << toeCapWarning(
                Lang::tr("ort_toecap_warning_roof_presses_mtp")
                    .arg(ortivex::measure::mm(metrics.firstMtpDorsumMm - metrics.firstMtpRoofMm)));
        if (metrics.pointsTooFarBack)
            lines << toeCapWarning(Lang::tr("ort_toecap_warning_too_far_back"));
        return lines.join(QStringLiteral("<br>"));
    });
}

void ToeCapTool::setApplyResult(bool success, const QString& message)
{
    resultLabel_->setText(message);
    resultLabel_->setStyleSheet(success ? QString() : QStringLiteral("color: #b91c1c;"));
}

// Keeps the flag, the field's look and the reset button in step, so the flag should be changed
// through here. It neither alters the value nor starts the timer; callers do that. `index` must be
// 0 to 3.
void ToeCapTool::setDimensionManual(int index, bool manual)
{
    AutoDimension& dimension = dimensions_[static_cast<std::size_t>(index)];
    dimension.manual = manual;
    dimension.field->setStyleSheet(manual ? QString() : QString::fromLatin1(kToeCapAutoStyle));
    dimension.autoButton->setEnabled(manual);
}

void ToeCapTool::restartParamTimer()
{
    if (!resetting_)
        paramTimer_->start();
}

// An automatic dimension goes out as 0 even though its field may show a computed number: a
// computed 62 is sent as 0, a typed 62 as 62. This keeps computed sizes from coming back as fixed
// input.
void ToeCapTool::emitParams()
{
    toecap::ToeCapShapeParams shape;
    shape.clearanceMm = clearance_->value();
    shape.mtpAllowanceMm = mtpAllowance_->value();
    auto dimensionValue
        = [this](std::size_t i) { return dimensions_[i].manual ? dimensions_[i].field->value() : 0.0; };
    shape.mouthHeightMm = dimensionValue(0);
    shape.tipHeightMm = dimensionValue(1);
    shape.lengthMm = dimensionValue(2);
    shape.widthMm = dimensionValue(3);
    shape.edgeRadiusMm = edgeRadius_->value();
    shape.toeShape = toeShape_->currentData().toInt();
    Q_EMIT paramsChanged(shape, cutOffset_->value(), band_->value());
}

// Restores the start values given in the constructor, so the two sets of numbers must be kept
// equal. While resetting_ is set, the fields can't start the timer. An earlier edit may have left
// it running, so it is stopped at the end, and one paramsChanged with the complete defaults goes
// out at once.
void ToeCapTool::resetToDefaults()
{
    resetting_ = true;
    clearance_->setValue(3.0);
    mtpAllowance_->setValue(1.0);
    for (std::size_t i = 0; i < dimensions_.size(); ++i) {
        setDimensionManual(static_cast<int>(i), false);
        const QSignalBlocker block(dimensions_[i].field);
        dimensions_[i].field->setValue(0.0);
    }
    edgeRadius_->setValue(0.0);
    toeShape_->setCurrentIndex(toeShape_->findData(0));
    cutOffset_->setValue(0.0);
    band_->setValue(15.0);
    resetting_ = false;
    paramTimer_->stop();
    emitParams();
}

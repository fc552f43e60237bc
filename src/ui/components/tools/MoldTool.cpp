/*
 * Builds the mould panel, turns its buttons and fields into signals and shows the state it is
 * given from outside. Two flags, busy_ and previewVisible_, select editing, preview or computing,
 * and updateSectionVisibility applies that choice to the widgets. The folding sections keep their
 * open state in the checked state of their header buttons. The constructor sets the start values
 * first and connects afterwards. The advanced fields report in two groups, through emitParams and
 * emitTrimParams, and a change to one field sends its whole group.
 */
#include "ui/components/tools/MoldTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/PercentAffix.h"
#include "ui/dialogs/DialogProvider.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Set once on the panel and passed down to its children. Where a child has a sheet of its own,
// such as the points badge, the child's rules win.
const char* const kMoldPanelStyle
    = "QLabel { font-size: 14px; }QGroupBox { font-size: 14px; font-weight: 600; margin-top: 8px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
      "QPushButton { font-size: 14px; min-height: 36px; padding: 6px 12px; }"
      "QComboBox { font-size: 14px; min-height: 30px; padding: 2px 6px; }"
      "QDoubleSpinBox, QSpinBox { font-size: 14px; min-height: 28px; }QCheckBox { font-size: 14px; }";
// setTrimLineState chooses among the three badge styles: grey when nothing is picked or required,
// amber for a partial pick, green once enough points are there.
const char* const kMoldBadgeGrey
    = "padding:7px; border-radius:5px; font-weight:600; background:#6c757d; color:#ffffff;";
const char* const kMoldBadgeGreen
    = "padding:7px; border-radius:5px; font-weight:700; background:#2e7d32; color:#ffffff;";
const char* const kMoldBadgeAmber
    = "padding:7px; border-radius:5px; font-weight:700; background:#e0a800; color:#212121;";

// Puts a downward triangle before the text when open and a rightward one when closed. The whole
// text is rebuilt on each toggle, so connectSectionHeader needs the same key as makeMoldHeader.
QString moldHeaderText(bool open, const char* key)
{
    return (open ? QStringLiteral("\u25be ") : QStringLiteral("\u25b8 ")) + Lang::tr(key);
}

// The button's checked state is the record of whether its section is open. Folding works only
// after connectSectionHeader has joined the two; until then the caller must make the section's
// visibility agree with `open`.
QPushButton* makeMoldHeader(bool open, const char* key, QWidget* parent)
{
    auto* header = new QPushButton(moldHeaderText(open, key), parent);
    header->setCheckable(true);
    header->setChecked(open);
    header->setStyleSheet(QStringLiteral("text-align:left; font-weight:600;"));
    return header;
}

// The layout is a QVBoxLayout, and the constructor's cast depends on that. The left margin of 8
// indents the content below its header.
QWidget* makeMoldSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(8);
    return section;
}

// The range goes in before the value because setValue clamps to the limits in force. A plain
// QDoubleSpinBox starts at 0 to 99.99, where a start value of -38 would end up as 0.
LengthSpinBox* makeMoldLength(
    double minMm, double maxMm, double stepMm, double valueMm, const char* tipKey, QWidget* parent)
{
    auto* box = new LengthSpinBox(parent);
    box->setRange(minMm, maxMm);
    box->setMmSingleStep(stepMm);
    box->setValue(valueMm);
    box->setToolTip(Lang::tr(tipKey));
    return box;
}

// Counts start at 0, so only the upper limit is passed in. As with the lengths, the range must be
// set before the value.
QSpinBox* makeMoldCount(int max, int value, const char* tipKey, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(0, max);
    box->setValue(value);
    box->setToolTip(Lang::tr(tipKey));
    return box;
}

} // namespace

// Widgets are added from top to bottom in the order they appear. Each is owned by its Qt parent,
// so the panel deletes them along with itself.
MoldTool::MoldTool(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kMoldPanelStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* subtitle = new QLabel(Lang::tr("ort_mold_subtitle"), this);
    subtitle->setWordWrap(true);
    subtitle->setToolTip(Lang::tr("ort_mold_subtitle_tip"));
    layout->addWidget(subtitle);

    // Automatic trimline.
    autoHeader_ = makeMoldHeader(true, "ort_mold_auto_header", this);
    layout->addWidget(autoHeader_);
    autoSection_ = makeMoldSection(this);
    // Relies on makeMoldSection installing a QVBoxLayout; with another layout type there, this
    // static_cast would be invalid.
    auto* autoLayout = static_cast<QVBoxLayout*>(autoSection_->layout());
    trimHint_ = new QLabel(Lang::tr("ort_mold_trim_hint_afo"), autoSection_);
    trimHint_->setWordWrap(true);
    trimHint_->setToolTip(Lang::tr("ort_mold_trim_hint_tip"));
    autoLayout->addWidget(trimHint_);
    afoTypeRow_ = new QWidget(autoSection_);
    auto* typeLayout = new QHBoxLayout(afoTypeRow_);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->addWidget(new QLabel(Lang::tr("ort_mold_afo_type_label"), afoTypeRow_));
    afoTypeCombo_ = new QComboBox(afoTypeRow_);
    afoTypeCombo_->setObjectName(QStringLiteral("tutorial.mold.typeCombo"));
    // The item order is part of the interface: trimTypeChanged passes the bare index, 0 for the
    // solid entry and 1 for the pls entry.
    afoTypeCombo_->addItem(Lang::tr("ort_mold_afo_type_solid"));
    afoTypeCombo_->addItem(Lang::tr("ort_mold_afo_type_pls"));
    afoTypeCombo_->setCurrentIndex(0);
    afoTypeCombo_->setToolTip(Lang::tr("ort_mold_afo_type_tip"));
    typeLayout->addWidget(afoTypeCombo_, 1);
    autoLayout->addWidget(afoTypeRow_);
    pickButton_ = new QPushButton(Lang::tr("ort_mold_pick_landmarks"), autoSection_);
    // The object name and the tutorialId property differ here, and again on sideGroup_, so one
    // can't be derived from the other. Both are lookup names and not shown to the user.
    pickButton_->setObjectName(QStringLiteral("tutorial.mold.pickLandmarksButton"));
    pickButton_->setProperty("tutorialId", QStringLiteral("tutorial.mold.pickRefButton"));
    pickButton_->setToolTip(Lang::tr("ort_mold_pick_landmarks_tip"));
    autoLayout->addWidget(pickButton_);
    pointsLabel_ = new QLabel(Lang::tr("ort_mold_no_points_yet"), autoSection_);
    pointsLabel_->setAlignment(Qt::AlignCenter);
    pointsLabel_->setStyleSheet(QString::fromLatin1(kMoldBadgeGrey));
    autoLayout->addWidget(pointsLabel_);
    generateButton_ = new QPushButton(Lang::tr("ort_mold_create_trimline"), autoSection_);
    generateButton_->setObjectName(QStringLiteral("tutorial.mold.generateButton"));
    generateButton_->setProperty("tutorialId", QStringLiteral("tutorial.mold.generateButton"));
    generateButton_->setToolTip(Lang::tr("ort_mold_create_trimline_tip"));
    // Stays disabled until setTrimLineState is called with ready set.
    generateButton_->setEnabled(false);
    autoLayout->addWidget(generateButton_);
    layout->addWidget(autoSection_);

    // Manual drawing.
    manualHeader_ = makeMoldHeader(false, "ort_mold_manual_header", this);
    layout->addWidget(manualHeader_);
    manualSection_ = makeMoldSection(this);
    auto* manualHint = new QLabel(Lang::tr("ort_mold_manual_hint"), manualSection_);
    manualHint->setWordWrap(true);
    manualSection_->layout()->addWidget(manualHint);
    activateButton_ = new QPushButton(Lang::tr("ort_mold_activate_tool"), manualSection_);
    activateButton_->setToolTip(Lang::tr("ort_mold_activate_tool_tip"));
    manualSection_->layout()->addWidget(activateButton_);
    // Hidden by hand to match the header, which was created closed. The toggled handler that
    // normally does this is not connected yet.
    manualSection_->hide();
    layout->addWidget(manualSection_);

    // Raised side.
    sideGroup_ = new QWidget(this);
    sideGroup_->setObjectName(QStringLiteral("tutorial.mold.regionSideGroup"));
    sideGroup_->setProperty("tutorialId", QStringLiteral("tutorial.mold.otherSideCheck"));
    sideGroup_->setToolTip(Lang::tr("ort_mold_raised_region_tip"));
    auto* sideLayout = new QHBoxLayout(sideGroup_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(new QLabel(Lang::tr("ort_mold_raised_region_label"), sideGroup_));
    sideLayout->addSpacing(8);
    const QString sideStyle
        = QStringLiteral("QPushButton:checked { background:#c62828; color:#ffffff; font-weight:700; }");
    sideA_ = new QPushButton(Lang::tr("ort_mold_side_a"), sideGroup_);
    sideB_ = new QPushButton(Lang::tr("ort_mold_side_b"), sideGroup_);
    // Auto-exclusive buttons act as one group when they share a parent, here sideGroup_. Once one
    // is checked, exactly one stays checked, and clicking the checked one again doesn't release
    // it.
    for (QPushButton* side : {sideA_, sideB_}) {
        side->setCheckable(true);
        side->setAutoExclusive(true);
        side->setMinimumWidth(72);
        side->setStyleSheet(sideStyle);
        sideLayout->addWidget(side);
    }
    sideA_->setChecked(true);
    sideLayout->addStretch(1);
    layout->addWidget(sideGroup_);

    auto* actions = new QHBoxLayout();
    clearButton_ = new QPushButton(Lang::tr("common_clear"), this);
    clearButton_->setToolTip(Lang::tr("ort_mold_clear_tip"));
    applyButton_ = new QPushButton(Lang::tr("common_apply"), this);
    applyButton_->setObjectName(QStringLiteral("tutorial.mold.applyButton"));
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.mold.applyButton"));
    applyButton_->setToolTip(Lang::tr("ort_mold_apply_tip"));
    // Only setApplyEnabled changes this; the visibility switching leaves the enabled state as it
    // is.
    applyButton_->setEnabled(false);
    actions->addWidget(clearButton_);
    actions->addWidget(applyButton_);
    layout->addLayout(actions);

    advancedHeader_ = makeMoldHeader(false, "ort_mold_advanced_header", this);
    layout->addWidget(advancedHeader_);
    // Creates depth_, band_, smoothing_ and the leg fields, so it has to run before the connect
    // calls below use them.
    advancedSection_ = buildAdvancedSection();
    advancedSection_->hide();
    layout->addWidget(advancedSection_);

    previewPanel_ = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewPanel_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    auto* previewHint = new QLabel(Lang::tr("ort_mold_preview_panel_hint"), previewPanel_);
    previewHint->setWordWrap(true);
    previewLayout->addWidget(previewHint);
    confirmButton_ = new QPushButton(Lang::tr("confirm"), previewPanel_);
    confirmButton_->setObjectName(QStringLiteral("tutorial.mold.confirmButton"));
    confirmButton_->setProperty("tutorialId", QStringLiteral("tutorial.mold.confirmButton"));
    previewLayout->addWidget(confirmButton_);
    backButton_ = new QPushButton(Lang::tr("ort_mold_back_to_drawing"), previewPanel_);
    previewLayout->addWidget(backButton_);
    previewPanel_->hide();
    layout->addWidget(previewPanel_);

    computingPanel_ = new QWidget(this);
    auto* computingLayout = new QVBoxLayout(computingPanel_);
    computingLayout->setContentsMargins(0, 0, 0, 0);
    computingLayout->setSpacing(6);
    computingLabel_ = new QLabel(Lang::tr("ort_mold_computing"), computingPanel_);
    computingLabel_->setWordWrap(true);
    computingLayout->addWidget(computingLabel_);
    progressBar_ = new QProgressBar(computingPanel_);
    // Minimum and maximum both 0 make QProgressBar show a moving busy indicator instead of a
    // percentage.
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->setStyleSheet(QStringLiteral(
        "QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
        "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}"));
    computingLayout->addWidget(progressBar_);
    computingPanel_->hide();
    layout->addWidget(computingPanel_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);
    layout->addStretch(1);

    // Signals last, so that the values set above emit nothing.
    connectSectionHeader(autoHeader_, autoSection_, "ort_mold_auto_header");
    connectSectionHeader(manualHeader_, manualSection_, "ort_mold_manual_header");
    connectSectionHeader(advancedHeader_, advancedSection_, "ort_mold_advanced_header");
    // Opening one of the two sections closes the other. With manual drawing opened, its handler
    // unchecks the automatic header; that fires toggled(false), which folds the section and stops
    // there because `open` is false. Closing a section opens nothing, so both can be closed at
    // once.
    connect(autoHeader_, &QPushButton::toggled, this, [this](bool open) {
        if (open && manualHeader_->isChecked())
            manualHeader_->setChecked(false);
    });
    connect(manualHeader_, &QPushButton::toggled, this, [this](bool open) {
        if (open && autoHeader_->isChecked())
            autoHeader_->setChecked(false);
    });
    // Signals are connected straight to signals here. The clicked(bool) argument is dropped
    // because the target takes none.
    connect(activateButton_, &QPushButton::clicked, this, &MoldTool::activateRequested);
    connect(applyButton_, &QPushButton::clicked, this, &MoldTool::applyRequested);
    // Clear takes the detour through askClear, so that clearRequested follows a question; Apply
    // goes out directly.
    connect(clearButton_, &QPushButton::clicked, this, &MoldTool::askClear);
    // Listening to B alone is enough. Since the two buttons exclude each other, a change of side
    // toggles B exactly once, with true for B and false for A.
    connect(sideB_, &QPushButton::toggled, this, &MoldTool::regionSideToggled);
    connect(confirmButton_, &QPushButton::clicked, this, &MoldTool::confirmRequested);
    connect(backButton_, &QPushButton::clicked, this, &MoldTool::backToSplineRequested);
    connect(afoTypeCombo_, &QComboBox::currentIndexChanged, this, &MoldTool::trimTypeChanged);
    connect(pickButton_, &QPushButton::clicked, this, &MoldTool::trimPickRefRequested);
    connect(generateButton_, &QPushButton::clicked, this, &MoldTool::trimGenerateRequested);
    connect(depth_, &QDoubleSpinBox::valueChanged, this, &MoldTool::emitParams);
    connect(band_, &QDoubleSpinBox::valueChanged, this, &MoldTool::emitParams);
    connect(smoothing_, &QSpinBox::valueChanged, this, &MoldTool::emitParams);
    // The casts give the list one element type, because legOffset_ is a plain QDoubleSpinBox and
    // the others are LengthSpinBox. They need the full LengthSpinBox definition from its header.
    for (QDoubleSpinBox* field : {static_cast<QDoubleSpinBox*>(legOffset_),
             static_cast<QDoubleSpinBox*>(legFront_), static_cast<QDoubleSpinBox*>(legSide_),
             static_cast<QDoubleSpinBox*>(legBack_), static_cast<QDoubleSpinBox*>(legBackDip_)})
        connect(field, &QDoubleSpinBox::valueChanged, this, &MoldTool::emitTrimParams);
    // Connected apart from the loop because QSpinBox has its own valueChanged signal with an int.
    connect(legSmooth_, &QSpinBox::valueChanged, this, &MoldTool::emitTrimParams);
}

// Called once by the constructor, which also adds the returned section to the layout and hides it.
// The fields made here are the ones emitParams and emitTrimParams read.
QWidget* MoldTool::buildAdvancedSection()
{
    QWidget* section = makeMoldSection(this);
    // Copies the field's tool tip to its label, so the tip must be set on the field before the row
    // is added.
    auto addRow = [](QFormLayout* form, const char* rowKey, QWidget* field) {
        auto* label = new QLabel(Lang::tr(rowKey), field->parentWidget());
        label->setToolTip(field->toolTip());
        form->addRow(label, field);
    };

    paramsGroup_ = new QGroupBox(Lang::tr("ort_mold_params_group"), section);
    auto* paramsForm = new QFormLayout(paramsGroup_);
    // The numbers are minimum, maximum, step and start value in millimetres: the depth runs from 0
    // to 50 in steps of 0.5 and starts at 5.
    depth_ = makeMoldLength(0.0, 50.0, 0.5, 5.0, "ort_mold_depth_tip", paramsGroup_);
    band_ = makeMoldLength(0.0, 40.0, 0.5, 8.0, "ort_mold_band_tip", paramsGroup_);
    smoothing_ = makeMoldCount(30, 8, "ort_mold_smoothing_tip", paramsGroup_);
    addRow(paramsForm, "rp_depth", depth_);
    addRow(paramsForm, "ort_mold_band_label", band_);
    addRow(paramsForm, "smoothing", smoothing_);
    section->layout()->addWidget(paramsGroup_);

    legShapeGroup_ = new QGroupBox(Lang::tr("ort_mold_leg_shape_group"), section);
    auto* legForm = new QFormLayout(legShapeGroup_);
    // This value is a percentage and not a length, so it uses a plain spin box, set up by hand in
    // the same order, range before value.
    legOffset_ = new QDoubleSpinBox(legShapeGroup_);
    legOffset_->setRange(0.0, 40.0);
    legOffset_->setSingleStep(1.0);
    setPercentAffix(legOffset_);
    legOffset_->setValue(15.0);
    legOffset_->setToolTip(Lang::tr("ort_mold_leg_offset_tip"));
    // Front and back run from -60 to 60 and may be negative; side and back dip start at 0.
    legFront_ = makeMoldLength(-60.0, 60.0, 1.0, 0.0, "ort_mold_leg_front_tip", legShapeGroup_);
    legSide_ = makeMoldLength(0.0, 90.0, 1.0, 44.0, "ort_mold_leg_side_tip", legShapeGroup_);
    legBack_ = makeMoldLength(-60.0, 60.0, 1.0, -38.0, "ort_mold_leg_back_tip", legShapeGroup_);
    legBackDip_ = makeMoldLength(0.0, 40.0, 1.0, 15.0, "ort_mold_leg_back_dip_tip", legShapeGroup_);
    legSmooth_ = makeMoldCount(20, 6, "ort_mold_leg_smooth_tip", legShapeGroup_);
    addRow(legForm, "ort_mold_leg_offset", legOffset_);
    addRow(legForm, "ort_mold_leg_front", legFront_);
    addRow(legForm, "ort_mold_leg_side", legSide_);
    addRow(legForm, "ort_mold_leg_back", legBack_);
    addRow(legForm, "ort_mold_leg_back_dip", legBackDip_);
    addRow(legForm, "ort_mold_leg_smooth", legSmooth_);
    // The panel starts in the AFO kind, in line with the hint and button texts set in the
    // constructor. setLegMode(true) shows the group.
    legShapeGroup_->hide();
    section->layout()->addWidget(legShapeGroup_);
    return section;
}

// Keeps text and section in step with the header. The lambda stores the key pointer and not a copy
// of the text, so the key must outlive the panel, as the string literals passed here do.
void MoldTool::connectSectionHeader(QPushButton* header, QWidget* section, const char* key)
{
    connect(header, &QPushButton::toggled, this, [header, section, key](bool open) {
        header->setText(moldHeaderText(open, key));
        section->setVisible(open);
    });
}

// Switches rows and texts only: field values are kept and nothing is emitted. It may be called
// while the advanced section is folded, since a child made visible inside a hidden parent appears
// only when the parent does.
void MoldTool::setLegMode(bool leg)
{
    afoTypeRow_->setVisible(!leg);
    legShapeGroup_->setVisible(leg);
    trimHint_->setText(Lang::tr(leg ? "ort_mold_trim_hint_leg" : "ort_mold_trim_hint_afo"));
    pickButton_->setText(Lang::tr(leg ? "leg_lines_pick_ref" : "ort_mold_pick_landmarks"));
}

// `ready` decides the button and the two counts decide the badge, independently of each other.
// With 5 required, 0 picked gives grey, 3 gives amber and 5 gives green.
void MoldTool::setTrimLineState(const QString& message, int picked, int required, bool ready)
{
    statusLabel_->setText(message);
    generateButton_->setEnabled(ready);
    // Has to be tested first: with 0 picked of 0 required, the next test would hold as well and
    // show a green badge.
    if (required <= 0) {
        pointsLabel_->setText(Lang::tr("ort_mold_no_points_yet"));
        pointsLabel_->setStyleSheet(QString::fromLatin1(kMoldBadgeGrey));
    } else if (picked >= required) {
        // The lambda keeps copies of both counts. The first arg() fills the lowest-numbered place
        // marker and the second the next one, so picked must come before required.
        paneltexts::showComposed(
            pointsLabel_, [=] { return Lang::tr("ort_mold_points_picked_ready").arg(picked).arg(required); });
        pointsLabel_->setStyleSheet(QString::fromLatin1(kMoldBadgeGreen));
    } else if (picked <= 0) {
        // The fixed 0 means that a negative count is also shown as 0.
        paneltexts::showComposed(
            pointsLabel_, [=] { return Lang::tr("ort_mold_points_picked").arg(0).arg(required); });
        pointsLabel_->setStyleSheet(QString::fromLatin1(kMoldBadgeGrey));
    } else {
        paneltexts::showComposed(
            pointsLabel_, [=] { return Lang::tr("ort_mold_points_picked").arg(picked).arg(required); });
        pointsLabel_->setStyleSheet(QString::fromLatin1(kMoldBadgeAmber));
    }
}

void MoldTool::setApplyEnabled(bool enabled)
{
    applyButton_->setEnabled(enabled);
}

// `message` matters only when the work ends: it is ignored while busy is true, and an empty one
// leaves the present status text standing.
void MoldTool::setBusy(bool busy, const QString& message)
{
    busy_ = busy;
    if (busy)
        progressBar_->setRange(0, 0);
    else if (!message.isEmpty())
        statusLabel_->setText(message);
    updateSectionVisibility();
}

// While busy the flag is only remembered; the preview panel then appears once setBusy(false) runs.
void MoldTool::setPreviewControlsVisible(bool visible)
{
    previewVisible_ = visible;
    updateSectionVisibility();
}

// Derives the visibility anew from both flags, so setBusy and setPreviewControlsVisible can be
// called in either order. If both flags are set, busy_ wins and the computing panel shows instead
// of the preview. The subtitle and statusLabel_ are not touched here.
void MoldTool::updateSectionVisibility()
{
    const bool editing = !busy_ && !previewVisible_;
    for (QWidget* widget : {static_cast<QWidget*>(autoHeader_), static_cast<QWidget*>(manualHeader_),
             static_cast<QWidget*>(advancedHeader_), sideGroup_, static_cast<QWidget*>(applyButton_),
             static_cast<QWidget*>(clearButton_)})
        widget->setVisible(editing);
    // A section needs both the editing state and a checked header, so one the user had folded
    // stays folded after computing or preview.
    autoSection_->setVisible(editing && autoHeader_->isChecked());
    manualSection_->setVisible(editing && manualHeader_->isChecked());
    advancedSection_->setVisible(editing && advancedHeader_->isChecked());
    previewPanel_->setVisible(previewVisible_ && !busy_);
    computingPanel_->setVisible(busy_);
}

// The last argument makes No the default button. An answer other than Yes emits nothing, and the
// panel itself clears nothing in either case.
void MoldTool::askClear()
{
    const auto answer = ortivex::ui::DialogProvider::instance().question(this, Lang::tr("common_clear"),
        Lang::tr("ort_mold_clear_confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        Q_EMIT clearRequested();
}

// Reads all three fields whichever one changed, so the receiver gets a complete set and need not
// remember earlier values.
void MoldTool::emitParams()
{
    Q_EMIT paramsChanged(depth_->value(), band_->value(), smoothing_->value());
}

// The receiver tells the values apart by position alone, so the order must stay as it is. With the
// start values the list is 15, 0, 44, -38, 15, 6. The cast is needed because braces don't allow an
// int variable to turn into a double implicitly.
void MoldTool::emitTrimParams()
{
    Q_EMIT trimParamsChanged({legOffset_->value(), legFront_->value(), legSide_->value(), legBack_->value(),
        legBackDip_->value(), static_cast<double>(legSmooth_->value())});
}

/*
 * Builds the head alignment panel and keeps its small state: the selected landmark, the list of
 * placed ones, the marker size and the midline difference. A click on a landmark radio sets the
 * selection and announces it by signal; onMarkerPlaced then moves that selection into the placed
 * list and asks for no further placing. After each change of selection or placed list,
 * refreshPlacementGuide works out the guide text anew from these two. The align button and the
 * history and report buttons only emit signals, while the axes, translate and rotation toggles
 * also publish an event on the bus when one exists.
 */
#include "ui/components/tools/HeadAlignmentTool.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// A pattern rather than a finished sheet: titledGroup must fill in both pixel values before it is
// set on a group box.
const QString kGroupTitleStyle = QStringLiteral(
    "QGroupBox { font-weight: 600; font-size: 10px; color: #64748b; border: none; margin-top: %1px; padding-top: %2px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 2px; }");

const QString kRadioStyle = QStringLiteral(
    "QRadioButton { font-size: 12px; color: #334155; spacing: 8px; padding: 4px 2px; }"
    "QRadioButton:checked { color: #1e293b; font-weight: 600; }"
    "QRadioButton::indicator { width: 15px; height: 15px; border-radius: 9px; border: 2px solid #cbd5e1;"
    " background: white; }"
    "QRadioButton::indicator:hover { border: 2px solid #3b82f6; }"
    "QRadioButton::indicator:checked { background: #3b82f6; border: 2px solid #3b82f6; }");

const QString kResetStyle = QStringLiteral(
    "QPushButton { color: #ef4444; font-size: 11px; font-weight: 600; padding: 2px 8px;"
    " border: 1px solid #fecaca; border-radius: 4px; background: transparent; }"
    "QPushButton:hover { background: #fee2e2; border-color: #ef4444; }"
    "QPushButton:disabled { color: #cbd5e1; border-color: #e2e8f0; }");

const QString kGuideStyle = QStringLiteral(
    "QLabel { background: #eff6ff; color: #1e3a8a; border: 1px solid #bfdbfe; border-radius: 8px;"
    " padding: 10px; font-size: 12px; }");

const QString kWarningStyle = QStringLiteral(
    "QLabel { background: #fef3c7; color: #92400e; border: 1px solid #f59e0b; border-radius: 8px;"
    " padding: 8px; font-size: 11px; }");

QGroupBox* titledGroup(const char* key, int marginTop, int paddingTop, QWidget* parent)
{
    auto* group = new QGroupBox(Lang::tr(key), parent);
    // The first arg call replaces %1 and the second %2, so the order of the calls matters. With 6
    // and 0, as for the ear group, the sheet gets margin-top 6px and padding-top 0px.
    group->setStyleSheet(kGroupTitleStyle.arg(marginTop).arg(paddingTop));
    return group;
}

QString sizeText(double size)
{
    // Shared by buildLayout and onSliderMoved, so the first caption and the later ones are
    // formatted alike.
    return QStringLiteral("%1: %2").arg(Lang::tr("size"), ortivex::measure::number(size, 1));
}

/// Fills %1, %2 and %3 in one pass, so a substituted text that itself holds
/// a placeholder is not filled again.
QString fillOnce(const QString& pattern, const QStringList& values)
{
    QString out;
    out.reserve(pattern.size() + 256);
    // Scans the pattern only, never the text already put into the output. With a first value of
    // "%2 mm", the pattern "%1, %2" gives "%2 mm, " followed by the second value.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end of the pattern has no digit to look at and is copied as
        // it stands.
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size()) {
            // digitValue is -1 for a character that is no digit, so an ordinary percent sign fails
            // the range test below. Only one digit is read: "%12" gives the first value followed
            // by "2".
            const int n = pattern[i + 1].digitValue();
            // A number without a matching value stays visible in the text: with two values, "%3"
            // is copied unchanged.
            if (n >= 1 && n <= values.size()) {
                out += values[n - 1];
                // Steps over the digit as well; the loop's own increment steps over the percent
                // sign.
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

const HeadLandmarkGuideEntry* guideEntry(int type)
{
    // The returned pointer stays valid, because it points into the static table of landmarkGuide.
    // A type without an entry gives null, which the caller has to handle.
    for (const auto& entry : HeadAlignmentTool::landmarkGuide()) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

QPushButton* aidButton(const char* key, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(Lang::tr(key), parent);
    button->setObjectName(QLatin1String(objectName));
    // Checkable is the default because the mode buttons are driven by toggled; the one-shot
    // buttons switch it off again after creation.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle(false));
    return button;
}

} // namespace

const std::array<HeadLandmarkGuideEntry, 3>& HeadAlignmentTool::landmarkGuide()
{
    // Built on the first call and kept until the program ends, so references and pointers to its
    // entries can be held. The types must equal the radio ids given in buildLayout, since a
    // selected id is looked up here.
    static const std::array<HeadLandmarkGuideEntry, 3> guide {{
        {3, 1, "hel_lm_left_ear_name", "hel_lm_left_ear_where", "hel_lm_role_frankfurt_pitch"},
        {4, 2, "hel_lm_right_ear_name", "hel_lm_right_ear_where", "hel_lm_role_frankfurt_pitch"},
        {5, 3, "hel_lm_nasion_name", "hel_lm_nasion_where", "hel_lm_role_front_midline_yaw"},
    }};
    return guide;
}

HeadAlignmentTool::HeadAlignmentTool(QWidget* parent)
    : QWidget(parent)
{
    // The layout has to come first: refreshPlacementGuide writes into guideLabel_, which
    // buildLayout creates.
    buildLayout();
    refreshPlacementGuide();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] {
            // Rewrites the warning in the new unit only while it is up; a hidden one gets fresh
            // text from setMidlineWarning when it is next shown. isHidden reports the label's own
            // hidden state, so this also works while the whole panel is not on screen.
            if (!warningLabel_->isHidden())
                refreshMidlineText();
        });
}

void HeadAlignmentTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);

    auto* reference = titledGroup("reference_points", 8, 2, this);
    auto* referenceLayout = new QVBoxLayout(reference);
    referenceLayout->setSpacing(8);

    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 0, 0, 0);
    resetRow->setSpacing(8);
    resetRow->addStretch(1);
    resetButton_ = new QPushButton(Lang::tr("reset_markers"), reference);
    resetButton_->setObjectName(QStringLiteral("tutorial.headAlign.resetMarkersButton"));
    resetButton_->setFlat(true);
    resetButton_->setCursor(Qt::PointingHandCursor);
    resetButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resetButton_->setStyleSheet(kResetStyle);
    connect(resetButton_, &QPushButton::clicked, this, &HeadAlignmentTool::onResetMarkersClicked);
    resetRow->addWidget(resetButton_);
    referenceLayout->addLayout(resetRow);

    landmarkGroup_ = new QButtonGroup(this);
    // Not exclusive, so that a second click on the chosen landmark can clear it. The rule that at
    // most one is checked is kept by onLandmarkClicked instead.
    landmarkGroup_->setExclusive(false);
    const auto makeRadio = [this](const char* key, const char* suffix, int id, QWidget* parent) {
        auto* radio = new QRadioButton(Lang::tr(key), parent);
        radio->setObjectName(QStringLiteral("tutorial.headAlign.markerRadio.") + QLatin1String(suffix));
        radio->setAutoExclusive(false);
        radio->setStyleSheet(kRadioStyle);
        // The id doubles as the marker type: onLandmarkClicked stores it and sends it on
        // unchanged.
        landmarkGroup_->addButton(radio, id);
        return radio;
    };

    auto* ears = titledGroup("ear_selection", 6, 0, reference);
    ears->setObjectName(QStringLiteral("tutorial.headAlign.earSelectionGroup"));
    auto* earGrid = new QGridLayout(ears);
    earGrid->setHorizontalSpacing(12);
    earGrid->addWidget(makeRadio("left_ear", "LeftEar", 3, ears), 0, 0);
    earGrid->addWidget(makeRadio("right_ear", "RightEar", 4, ears), 0, 1);
    referenceLayout->addWidget(ears);
    referenceLayout->addWidget(makeRadio("orbitale", "Orbitale", 5, reference));
    // idClicked comes from user clicks, not from setChecked, so unchecking radios in code does not
    // lead back into onLandmarkClicked.
    connect(landmarkGroup_, &QButtonGroup::idClicked, this, &HeadAlignmentTool::onLandmarkClicked);

    auto* sizeGroup = titledGroup("marker_size", 8, 0, reference);
    auto* sizeLayout = new QVBoxLayout(sizeGroup);
    sizeLayout->setSpacing(8);
    sizeLabel_ = new QLabel(sizeText(markerSize_), sizeGroup);
    sizeLabel_->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748b; font-weight: 500;"));
    sizeSlider_ = new QSlider(Qt::Horizontal, sizeGroup);
    sizeSlider_->setObjectName(QStringLiteral("tutorial.headAlign.markerSizeSlider"));
    // The slider counts tenths, as it holds whole numbers only: 10 to 100 stands for marker sizes
    // 1.0 to 10.0.
    sizeSlider_->setRange(10, 100);
    // Must agree with the initial markerSize_ of 3.0, which the label already shows. The value is
    // set before valueChanged is connected, so building the panel emits no markerSizeChanged.
    sizeSlider_->setValue(30);
    sizeSlider_->setStyleSheet(sliderStyle(false));
    connect(sizeSlider_, &QSlider::valueChanged, this, &HeadAlignmentTool::onSliderMoved);
    sizeLayout->addWidget(sizeLabel_);
    sizeLayout->addWidget(sizeSlider_);
    referenceLayout->addWidget(sizeGroup);
    layout->addWidget(reference);

    guideLabel_ = new QLabel(this);
    guideLabel_->setObjectName(QStringLiteral("tutorial.headAlign.placementGuide"));
    guideLabel_->setTextFormat(Qt::RichText);
    guideLabel_->setWordWrap(true);

    warningLabel_ = new QLabel(this);
    warningLabel_->setWordWrap(true);
    // An explicit hide keeps the label hidden when the panel itself is shown, until
    // setMidlineWarning shows it.
    warningLabel_->hide();

    alignButton_ = aidButton("align", "tutorial.headAlign.alignButton", this);
    // toggled fires for setChecked too, not just for clicks; resetAlignButton therefore blocks
    // signals when it clears the button.
    connect(alignButton_, &QPushButton::toggled, this, &HeadAlignmentTool::HeadAlignmentRequested);
    axesButton_ = aidButton("show_coordinate_axes", "tutorial.headAlign.axesButton", this);
    // Slots connected directly to the signal run before the event is published. Without a bus the
    // signal is still sent and the event is left out.
    connect(axesButton_, &QPushButton::toggled, this, [this](bool checked) {
        Q_EMIT ShowCoordinateAxesRequested(checked);
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(HeadCoordinateAxesShownEvent {checked});
    });
    translateButton_ = aidButton("translate_mode", "tutorial.headAlign.translateButton", this);
    connect(translateButton_, &QPushButton::toggled, this, [this](bool checked) {
        Q_EMIT translateModeToggled(checked);
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(HeadAlignTranslateModeToggledEvent {checked});
    });
    rotationButton_ = aidButton("rotation_mode_xyz_rings", "tutorial.headAlign.rotationRingButton", this);
    connect(rotationButton_, &QPushButton::toggled, this, [this](bool checked) {
        Q_EMIT rotationRingsToggled(checked);
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(HeadAlignRotationRingsToggledEvent {checked});
    });
    // Writes the alignment history to a file of the user's choice; Load opens
    // such a file and replays it onto the scan.
    saveHistoryButton_ = aidButton("save_alignment_history", "tutorial.headAlign.saveHistoryButton", this);
    // A button that is not checkable never emits toggled, hence the connection to clicked.
    saveHistoryButton_->setCheckable(false);
    connect(saveHistoryButton_, &QPushButton::clicked, this, &HeadAlignmentTool::saveAlignmentRequested);
    loadHistoryButton_ = aidButton("load_alignment_history", "tutorial.headAlign.loadHistoryButton", this);
    loadHistoryButton_->setCheckable(false);
    connect(loadHistoryButton_, &QPushButton::clicked, this, &HeadAlignmentTool::loadAlignmentRequested);
    // The single-scan report of the aligned, sliced and photographed head.
    singlePdfButton_ = aidButton("dlg_export_pdf_output", "tutorial.headAlign.singlePdfButton", this);
    singlePdfButton_->setCheckable(false);
    connect(singlePdfButton_, &QPushButton::clicked, this, &HeadAlignmentTool::exportSinglePdfRequested);
    // This list alone sets the order of the buttons from top to bottom.
    for (QPushButton* button : {alignButton_, axesButton_, translateButton_, rotationButton_, saveHistoryButton_,
             loadHistoryButton_, singlePdfButton_})
        layout->addWidget(button);
    // The guide and the midline warning change their length as markers are
    // placed: below the buttons, so that no button moves under the pointer.
    layout->addWidget(guideLabel_);
    layout->addWidget(warningLabel_);
    layout->addStretch(1);
    // Needs both labels to exist, so it comes at the end.
    applyCalloutStyles();
}

void HeadAlignmentTool::applyCalloutStyles()
{
    guideLabel_->setStyleSheet(kGuideStyle);
    warningLabel_->setStyleSheet(kWarningStyle);
}

QAbstractButton* HeadAlignmentTool::landmarkButton(int type) const
{
    // Gives null for a type that has no radio, such as kNoMarker.
    return landmarkGroup_->button(type);
}

QString HeadAlignmentTool::placementGuideText() const
{
    return guideLabel_->text();
}

QString HeadAlignmentTool::midlineWarningText() const
{
    return warningLabel_->text();
}

bool HeadAlignmentTool::midlineWarningShown() const
{
    return !warningLabel_->isHidden();
}

void HeadAlignmentTool::onLandmarkClicked(int id)
{
    QAbstractButton* clicked = landmarkGroup_->button(id);
    // The radio has already changed state when idClicked arrives, so an unchecked one means the
    // user clicked the current selection to drop it. The panel notes this as -1, while listeners
    // are told kNoMarker.
    if (!clicked || !clicked->isChecked()) {
        selectedMarker_ = -1;
        refreshPlacementGuide();
        Q_EMIT HeadMarkerRequested(kNoMarker);
        return;
    }
    {
        // Silences the group's signals until the end of this block; signals of the radios
        // themselves are not held back.
        const QSignalBlocker blocker(landmarkGroup_);
        for (QAbstractButton* button : landmarkGroup_->buttons()) {
            if (button != clicked && button->isChecked())
                button->setChecked(false);
        }
    }
    // Selection and guide are brought up to date before the signal, so a slot that reads the panel
    // back sees the new state.
    selectedMarker_ = id;
    refreshPlacementGuide();
    Q_EMIT HeadMarkerRequested(id);
}

void HeadAlignmentTool::onMarkerPlaced()
{
    // Placing the same landmark again leaves one entry. With nothing selected no entry is added,
    // but the steps below still run and kNoMarker is still sent.
    if (selectedMarker_ >= 0 && !placedMarkers_.contains(selectedMarker_))
        placedMarkers_.append(selectedMarker_);
    selectedMarker_ = -1;
    uncheckLandmarks();
    refreshPlacementGuide();
    Q_EMIT HeadMarkerRequested(kNoMarker);
}

void HeadAlignmentTool::setPlacedMarkers(const QList<int>& types)
{
    placedMarkers_.clear();
    for (int type : types) {
        // Drops duplicates and keeps the order of first appearance: 3, 5, 3 becomes 3, 5.
        if (!placedMarkers_.contains(type))
            placedMarkers_.append(type);
    }
    refreshPlacementGuide();
}

void HeadAlignmentTool::uncheckLandmarks()
{
    const QSignalBlocker blocker(landmarkGroup_);
    for (QAbstractButton* button : landmarkGroup_->buttons())
        button->setChecked(false);
}

void HeadAlignmentTool::resetPlacementGuide()
{
    uncheckLandmarks();
    // Both fields must be cleared before the refresh below, which then offers the landmark with
    // order 1 again. The stored midline difference is kept.
    placedMarkers_.clear();
    selectedMarker_ = -1;
    warningLabel_->hide();
    refreshPlacementGuide();
}

void HeadAlignmentTool::onResetMarkersClicked()
{
    // The panel is already cleared when listeners hear of the reset. No HeadMarkerRequested is
    // sent on this path.
    resetPlacementGuide();
    Q_EMIT resetMarkersRequested();
}

void HeadAlignmentTool::refreshPlacementGuide()
{
    // A selection takes precedence over the suggestion, even if that landmark has been placed
    // before.
    if (selectedMarker_ >= 0) {
        const HeadLandmarkGuideEntry* entry = guideEntry(selectedMarker_);
        guideLabel_->setText(entry ? fillOnce(Lang::tr("hel_align_guide_selected"),
                                         {Lang::tr(entry->nameKey), Lang::tr(entry->whereKey), Lang::tr(entry->roleKey)})
                                   : QString());
        return;
    }
    const HeadLandmarkGuideEntry* next = nullptr;
    // Picks the unplaced landmark with the lowest order, whatever the order of the table or of
    // placing. With 3 and 5 placed, type 4 is suggested; with all three placed, next stays null
    // and the closing text is shown.
    for (const auto& entry : landmarkGuide()) {
        if (!placedMarkers_.contains(entry.type) && (!next || entry.order < next->order))
            next = &entry;
    }
    guideLabel_->setText(next
            ? fillOnce(Lang::tr("hel_align_guide_next"), {Lang::tr(next->nameKey), Lang::tr(next->whereKey)})
            : Lang::tr("hel_align_guide_all_placed"));
}

void HeadAlignmentTool::setMidlineWarning(bool show, double differenceMm)
{
    // Hiding ignores the difference passed in and leaves the last one stored.
    if (show) {
        midlineDifferenceMm_ = differenceMm;
        refreshMidlineText();
    }
    warningLabel_->setVisible(show);
}

void HeadAlignmentTool::refreshMidlineText()
{
    // The text is composed from the member at the time the lambda runs, so the difference is kept
    // in millimetres and turned into display text only here.
    paneltexts::showComposed(warningLabel_, [=, this] {
        return fillOnce(Lang::tr("hel_align_midline_warn"), {ortivex::measure::mm(midlineDifferenceMm_)});
    });
}

void HeadAlignmentTool::onSliderMoved(int value)
{
    // Position 45 becomes size 4.5. The member is set before the signal, so markerSize() already
    // agrees with the value sent.
    markerSize_ = value / 10.0;
    sizeLabel_->setText(sizeText(markerSize_));
    Q_EMIT markerSizeChanged(markerSize_);
}

void HeadAlignmentTool::resetAlignButton()
{
    // Without the blocker, unchecking would emit HeadAlignmentRequested(false) as if the user had
    // switched the alignment off.
    const QSignalBlocker blocker(alignButton_);
    alignButton_->setChecked(false);
}

void HeadAlignmentTool::resetRotationRingsButton()
{
    // Holds back toggled, and with it both rotationRingsToggled and the bus event; whoever calls
    // this must end the rotation mode elsewhere itself.
    const QSignalBlocker blocker(rotationButton_);
    rotationButton_->setChecked(false);
}

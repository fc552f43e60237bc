/*
 * Shows open-edge segments as editable rows with a verdict on the active one, and reports user
 * input only through signals. Data enters through setStatus(), which stores a copy, refreshes or
 * rebuilds the rows, sets the falloff controls and then fills in the selection text. While it
 * writes values, updating_ is raised so that the spin boxes and sliders do not send them back as
 * edits. The active segment's key and safe angle are kept from the status for scrolling and for
 * clampToSafe(). An edit does not change the panel's other controls by itself; they follow with
 * the next status.
 */
#include "ui/components/tools/LegEdgeCurlTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Upper limit for the height of the segment list; a longer list scrolls.
constexpr int kLegEdgeMaxListHeight = 220;
// Red, green and blue as fractions from 0 to 1, the form QColor::fromRgbF() takes. The mask in
// legEdgeColour() relies on there being exactly eight entries.
const double kLegEdgePalette[8][3] = {{0.13, 0.83, 0.93}, {0.96, 0.45, 0.71}, {0.64, 0.90, 0.21},
    {0.98, 0.57, 0.24}, {0.51, 0.55, 0.97}, {0.97, 0.44, 0.44}, {0.18, 0.83, 0.75}, {0.98, 0.80, 0.08}};

QColor legEdgeColour(int ordinal)
{
    // The mask wraps the ordinal around the eight colours: 7 takes the last entry, 8 the first
    // again and 9 the second. Anything below 1 takes the first entry, so a negative ordinal cannot
    // index outside the table.
    const double* rgb = kLegEdgePalette[ordinal < 1 ? 0 : (ordinal & 7)];
    return QColor::fromRgbF(
        static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]));
}

QString legEdgeCallout(bool warning)
{
    return calloutLabelStyle(false, warning ? QStringLiteral("warning") : QStringLiteral("info"));
}

QPushButton* makeLegEdgeButton(const char* key, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(Lang::tr(key), parent);
    button->setStyleSheet(buttonStyle(primary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

LegEdgeCurlTool::LegEdgeCurlTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    hintLabel_ = new QLabel(Lang::tr("leg_edge_curl_hint_pick"), this);
    hintLabel_->setStyleSheet(legEdgeCallout(false));
    hintLabel_->setWordWrap(true);
    hintLabel_->setToolTip(Lang::tr("leg_edge_curl_keys"));
    layout->addWidget(hintLabel_);
    segmentsHeader_ = makeSectionHeader("leg_edge_curl_segments", this);
    layout->addWidget(segmentsHeader_);
    splitButton_ = makeLegEdgeButton("leg_edge_curl_split", false, this);
    splitButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.edgeCurl.splitButton"));
    layout->addWidget(splitButton_);

    splitPanel_ = new QWidget(this);
    auto* splitLayout = new QVBoxLayout(splitPanel_);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(4);
    splitHint_ = new QLabel(Lang::tr("leg_edge_curl_split_hint"), splitPanel_);
    splitHint_->setStyleSheet(legEdgeCallout(false));
    splitHint_->setWordWrap(true);
    splitLayout->addWidget(splitHint_);
    auto* splitRow = new QHBoxLayout();
    splitDoneButton_ = makeLegEdgeButton("leg_edge_curl_split_done", true, splitPanel_);
    // Stays disabled until a status in split mode says that the split can be committed.
    splitDoneButton_->setEnabled(false);
    splitCancelButton_ = makeLegEdgeButton("leg_edge_curl_split_cancel", false, splitPanel_);
    splitRow->addWidget(splitDoneButton_, 1);
    splitRow->addWidget(splitCancelButton_, 1);
    splitLayout->addLayout(splitRow);
    splitPanel_->hide();
    layout->addWidget(splitPanel_);

    segmentScroll_ = new QScrollArea(this);
    segmentScroll_->setObjectName(QStringLiteral("legEdgeSegmentsScroll"));
    // Lets the list follow the width of the scroll area, which matters because the horizontal
    // scroll bar is switched off.
    segmentScroll_->setWidgetResizable(true);
    segmentScroll_->setFrameShape(QFrame::NoFrame);
    segmentScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    segmentScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    segmentScroll_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    segmentScroll_->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #cbd5e1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    segmentList_ = new QWidget(segmentScroll_);
    segmentLayout_ = new QVBoxLayout(segmentList_);
    segmentLayout_->setContentsMargins(0, 0, 0, 0);
    segmentLayout_->setSpacing(4);
    // The scroll area takes ownership of the list. The list already has its layout here, and rows
    // are added to that layout later by rebuildRows().
    segmentScroll_->setWidget(segmentList_);
    layout->addWidget(segmentScroll_);

    selectionLabel_ = new QLabel(Lang::tr("leg_edge_curl_no_selection"), this);
    selectionLabel_->setStyleSheet(legEdgeCallout(false));
    selectionLabel_->setWordWrap(true);
    layout->addWidget(selectionLabel_);
    clampButton_ = makeLegEdgeButton("leg_edge_curl_clamp_to_safe", false, this);
    clampButton_->hide();
    layout->addWidget(clampButton_);
    applyButton_
        = makeToolPanelButton(Lang::tr("leg_edge_curl_apply"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setEnabled(false);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.edgeCurl.applyButton"));
    applyButton_->setToolTip(Lang::tr("leg_edge_curl_apply_tip"));
    layout->addWidget(applyButton_);
    clearButton_
        = makeToolPanelButton(Lang::tr("leg_edge_curl_clear"), buttonStyle(false), "back", "#64748b", this);
    layout->addWidget(clearButton_);

    // Has to run before the toggle is made, which needs the panel, and before the connections
    // below, which use the spin box and sliders created in it.
    advancedPanel_ = buildAdvancedPanel();
    advancedToggle_ = makeAdvancedToggle(advancedPanel_, this);
    layout->addWidget(advancedToggle_);
    layout->addWidget(advancedPanel_);
    advancedPanel_->hide();
    layout->addStretch(0);

    connect(splitButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitModeRequested);
    connect(splitDoneButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitCommitRequested);
    connect(splitCancelButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitCancelRequested);
    connect(applyButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::applyRequested);
    connect(clearButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::clearRequested);
    connect(clampButton_, &QPushButton::clicked, this, &LegEdgeCurlTool::clampToSafe);
    // Reports user edits only. setStatus() also writes this spin box, and updating_ keeps that
    // write from going out as a new taper.
    connect(taperSpin_, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        if (!updating_)
            Q_EMIT taperChanged(mm);
    });
    // The header and the visibility of the peak controls follow every change, including one
    // written by setStatus(); only the signal is held back by updating_. The slider works in whole
    // percent and the signal in fractions, so 35 is sent as 0.35.
    connect(arcFocusSlider_, &QSlider::valueChanged, this, [this](int value) {
        refreshArcLabels();
        arcPeakSlider_->setVisible(value > 0);
        arcPeakLabel_->setVisible(value > 0);
        if (!updating_)
            Q_EMIT arcFocusChanged(value / 100.0);
    });
    connect(arcPeakSlider_, &QSlider::valueChanged, this, [this](int value) {
        refreshArcLabels();
        if (!updating_)
            Q_EMIT arcPeakChanged(value / 100.0);
    });
    // Showing the last status again rewrites the texts that contain lengths in the new unit.
    // Before the first status there is nothing to redo.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] {
            if (lastStatus_)
                setStatus(*lastStatus_);
        });
}

// Creates the falloff controls and their starting values. Nothing is connected to them yet when
// the constructor calls this, so setting the values here emits nothing to the outside.
QWidget* LegEdgeCurlTool::buildAdvancedPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    taperLabel_ = makeSectionHeader("leg_edge_curl_taper", panel);
    taperSpin_ = makeLengthSpinBox(2.0, 120.0, 2.0, 1, 12.0, panel);
    arcFocusLabel_ = makeSectionHeader("leg_edge_curl_arc_focus", panel);
    arcFocusSlider_ = new QSlider(Qt::Horizontal, panel);
    arcFocusSlider_->setRange(0, 100);
    arcFocusSlider_->setValue(0);
    arcFocusSlider_->setStyleSheet(sliderStyle(false));
    arcPeakLabel_ = makeSectionHeader("leg_edge_curl_arc_peak", panel);
    arcPeakSlider_ = new QSlider(Qt::Horizontal, panel);
    arcPeakSlider_->setRange(0, 100);
    arcPeakSlider_->setValue(50);
    arcPeakSlider_->setStyleSheet(sliderStyle(false));
    for (QWidget* widget : {static_cast<QWidget*>(taperLabel_), static_cast<QWidget*>(taperSpin_),
             static_cast<QWidget*>(arcFocusLabel_), static_cast<QWidget*>(arcFocusSlider_),
             static_cast<QWidget*>(arcPeakLabel_), static_cast<QWidget*>(arcPeakSlider_)})
        layout->addWidget(widget);
    // Reads both sliders, so it can only run once both exist.
    refreshArcLabels();
    // The focus slider starts at 0, and the peak is shown only for a focus above 0.
    arcPeakSlider_->hide();
    arcPeakLabel_->hide();
    return panel;
}

void LegEdgeCurlTool::refreshArcLabels()
{
    // Section headers: the upper-cased title, then the share as a percentage.
    const auto header = [](const char* key, int percent, bool withPercent) {
        const QString title = Lang::toUpperForLanguage(Lang::tr(key), Lang::currentLanguage());
        return withPercent ? QStringLiteral("%1  %2").arg(title, Lang::percentText(QString::number(percent)))
                           : title;
    };
    // The values are read now and copied into the lambdas, so the headers do not follow the
    // sliders on their own and this method must be called after each change. A focus of 0 shows
    // the bare title, while 35 adds the share; the peak shows its share even at 0.
    const int focus = arcFocusSlider_->value();
    const int peak = arcPeakSlider_->value();
    paneltexts::showComposed(
        arcFocusLabel_, [header, focus] { return header("leg_edge_curl_arc_focus", focus, focus != 0); });
    paneltexts::showComposed(
        arcPeakLabel_, [header, peak] { return header("leg_edge_curl_arc_peak", peak, true); });
}

// Creates and connects the widgets of one row but leaves title, colours and values to fillRow().
// The connections hold loop and index by value, so a row serves one segment key for its whole life
// and a changed key needs a new row.
LegEdgeSegmentRow LegEdgeCurlTool::buildRow(int loop, int index, int ordinal)
{
    LegEdgeSegmentRow row;
    row.loop = loop;
    row.index = index;
    row.ordinal = ordinal;
    // The frame owns the row's other widgets, directly or through its layouts, so deleting the
    // frame removes the whole row. The struct itself holds plain pointers and frees nothing.
    row.frame = new QFrame(segmentList_);
    row.frame->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(row.frame);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(3);

    auto* header = new QHBoxLayout();
    row.swatch = new QLabel(row.frame);
    row.swatch->setFixedSize(12, 12);
    row.title = new QPushButton(row.frame);
    row.title->setFlat(true);
    row.title->setCursor(Qt::PointingHandCursor);
    row.title->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"));
    row.removeButton = new QPushButton(QStringLiteral("\u2715"), row.frame);
    row.removeButton->setFixedSize(20, 20);
    row.removeButton->setCursor(Qt::PointingHandCursor);
    row.removeButton->setStyleSheet(buttonStyle(false));
    row.removeButton->setToolTip(Lang::tr("leg_edge_curl_remove_marker"));
    header->addWidget(row.swatch);
    header->addSpacing(6);
    header->addWidget(row.title, 1);
    header->addWidget(row.removeButton);
    layout->addLayout(header);

    auto* values = new QHBoxLayout();
    row.angleSpin = new QDoubleSpinBox(row.frame);
    row.angleSpin->setRange(-180.0, 180.0);
    row.angleSpin->setDecimals(1);
    row.angleSpin->setSingleStep(2.5);
    row.angleSpin->setSuffix(QStringLiteral(" \u00b0"));
    row.angleSpin->setStyleSheet(spinBoxStyle(false));
    row.angleSpin->setToolTip(Lang::tr("leg_edge_curl_angle"));
    row.bandSpin = makeLengthSpinBox(2.0, 60.0, 1.0, 1, 2.0, row.frame);
    row.bandSpin->setToolTip(Lang::tr("leg_edge_curl_band"));
    values->addWidget(row.angleSpin, 1);
    values->addWidget(row.bandSpin, 1);
    layout->addLayout(values);
    row.angleSlider = new QSlider(Qt::Horizontal, row.frame);
    row.angleSlider->setRange(-180, 180);
    row.angleSlider->setStyleSheet(sliderStyle(false));
    layout->addWidget(row.angleSlider);

    // The angle spin box and the slider below are not tied to each other. Both send the same
    // signal, and the other one catches up when a status with the new angle reaches fillRow().
    connect(row.angleSpin, &QDoubleSpinBox::valueChanged, this, [this, loop, index](double deg) {
        if (!updating_)
            Q_EMIT segmentAngleChanged(loop, index, deg);
    });
    connect(row.angleSlider, &QSlider::valueChanged, this, [this, loop, index](int deg) {
        if (!updating_)
            Q_EMIT segmentAngleChanged(loop, index, static_cast<double>(deg));
    });
    connect(row.bandSpin, &QDoubleSpinBox::valueChanged, this, [this, loop, index](double mm) {
        if (!updating_)
            Q_EMIT segmentBandChanged(loop, index, mm);
    });
    connect(row.title, &QPushButton::clicked, this,
        [this, loop, index] { Q_EMIT segmentActivated(loop, index); });
    // Finishing an entry, by Enter or by leaving the field, reports the segment as activated even
    // if the angle is unchanged.
    connect(row.angleSpin, &QDoubleSpinBox::editingFinished, this,
        [this, loop, index] { Q_EMIT segmentActivated(loop, index); });
    connect(row.removeButton, &QPushButton::clicked, this,
        [this, loop, index] { Q_EMIT segmentRemoved(loop, index); });
    return row;
}

// Writes one segment into an existing row. Call it with updating_ raised, as setStatus() does,
// because the setValue() calls below would otherwise emit angle and strip width edits.
void LegEdgeCurlTool::fillRow(
    const LegEdgeSegmentRow& row, const LegEdgeSegmentInfo& segment, int loopCount, bool multi)
{
    // The lambda holds its own copy of the segment, so it does not depend on the status staying
    // alive. Numbers are shown from 1: index 2 reads as segment 3, and with two or more loops,
    // loop 0 is put in front as edge 1. An inactive row adds its angle to the title, since its
    // spin box is hidden.
    paneltexts::showComposed(row.title, [segment, loopCount] {
        const QString name = loopCount < 2
            ? QStringLiteral("%1 %2").arg(Lang::tr("leg_edge_curl_segment_short")).arg(segment.index + 1)
            : QStringLiteral("%1 %2 \u00b7 %3 %4")
                  .arg(Lang::tr("leg_edge_curl_edge_short"))
                  .arg(segment.loop + 1)
                  .arg(Lang::tr("leg_edge_curl_segment_short"))
                  .arg(segment.index + 1);
        const QString length = ortivex::measure::mm(segment.length);
        return segment.active
            ? QStringLiteral("%1   %2").arg(name, length)
            : QStringLiteral("%1   %2  \u00b7  %3").arg(name, length, ortivex::measure::deg(segment.angle));
    });
    const QColor colour = legEdgeColour(row.ordinal);
    row.swatch->setStyleSheet(QStringLiteral(
        "QLabel { background: %1; border: 1px solid rgba(15,23,42,0.35); border-radius: 3px; }")
                                  .arg(colour.name()));
    row.angleSpin->setValue(segment.angle);
    // The slider holds whole degrees, so 12.5 puts it at 13 while the spin box keeps 12.5. Without
    // the updating_ guard, the slider would send 13 back and overwrite the finer value.
    row.angleSlider->setValue(static_cast<int>(std::lround(segment.angle)));
    row.bandSpin->setValue(segment.band);
    row.angleSpin->setVisible(segment.active);
    row.bandSpin->setVisible(segment.active);
    row.angleSlider->setVisible(segment.active);
    // The last remaining segment cannot be removed, so its row has no remove button even when
    // active.
    row.removeButton->setVisible(segment.active && multi);
    if (segment.active)
        row.frame->setStyleSheet(
            QStringLiteral("QFrame { background: rgba(%1,%2,%3,0.12); border: 1px solid %4; "
                           "border-radius: 6px; }")
                .arg(colour.red())
                .arg(colour.green())
                .arg(colour.blue())
                .arg(colour.name()));
    else
        row.frame->setStyleSheet(
            QStringLiteral("QFrame { background: rgba(148,163,184,0.08); border: 1px solid "
                           "rgba(148,163,184,0.35); border-radius: 6px; }"));
}

// Replaces all rows. The new spin boxes and sliders are already connected when fillRow() sets
// them, so this too relies on updating_ being raised by setStatus().
void LegEdgeCurlTool::rebuildRows(const std::vector<LegEdgeSegmentInfo>& segments, int loopCount)
{
    // takeAt() hands over the layout item, which must be deleted here, but not the widget. The
    // frame goes through deleteLater() because a rebuild may be running inside a signal from one
    // of its own buttons, such as a click on remove.
    while (QLayoutItem* item = segmentLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Drops the pointers to the old frames at once, so that nothing looks them up while they wait
    // for deletion.
    rows_.clear();
    const bool multi = segments.size() > 1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The position in the list becomes the ordinal and so picks the colour, which runs on
        // across loops instead of starting over for each.
        rows_.push_back(buildRow(segments[i].loop, segments[i].index, static_cast<int>(i)));
        segmentLayout_->addWidget(rows_.back().frame);
        fillRow(rows_.back(), segments[i], loopCount, multi);
    }
    // Fits again from the event loop, in addition to the direct call in setStatus(), once the new
    // rows have been through the current round of changes.
    QTimer::singleShot(0, this, &LegEdgeCurlTool::fitSegmentArea);
}

// Makes the scroll area as tall as its rows up to the limit, then scrolls to the active row. Rows
// needing 150 pixels get 150; rows needing 400 get 220 and a scroll bar.
void LegEdgeCurlTool::fitSegmentArea()
{
    // Brings the layout up to date first, so that the size hint counts rows that were just added
    // or had controls shown or hidden.
    segmentLayout_->activate();
    const int height = segmentList_->sizeHint().height();
    if (height > 0)
        segmentScroll_->setFixedHeight(std::min(height, kLegEdgeMaxListHeight));
    for (const LegEdgeSegmentRow& row : rows_) {
        if (row.loop == activeLoop_ && row.index == activeIndex_) {
            segmentScroll_->ensureWidgetVisible(row.frame, 50, 50);
            break;
        }
    }
}

void LegEdgeCurlTool::setStatus(const LegEdgeStatusEvent& status)
{
    // Stores a copy for later unit changes. The unit handler passes the stored object itself,
    // which the address comparison recognises, so it is not copied again.
    if (!lastStatus_ || lastStatus_.get() != &status)
        lastStatus_ = std::make_shared<const LegEdgeStatusEvent>(status);
    const LegEdgeStatusEvent& s = *lastStatus_;
    // Must be raised before the first row is written and lowered only after the last slider is
    // set. Both steps lie ahead of the early return below, so the flag cannot stay raised there.
    updating_ = true;
    activeLoop_ = s.activeLoop;
    activeIndex_ = s.activeIndex;

    // Rows can stay only if their number, order and keys all match. Keys (0,0), (0,1) against
    // (0,0), (1,0) force a rebuild. Keeping the rows matters during editing, since a rebuild would
    // take away the slider or spin box in use.
    bool sameKeys = rows_.size() == s.segments.size();
    for (std::size_t i = 0; sameKeys && i < rows_.size(); ++i)
        sameKeys = rows_[i].loop == s.segments[i].loop && rows_[i].index == s.segments[i].index;
    if (sameKeys) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            fillRow(rows_[i], s.segments[i], s.loopCount, s.segments.size() > 1);
    } else {
        rebuildRows(s.segments, s.loopCount);
    }
    const bool hasSegments = !s.segments.empty();
    segmentsHeader_->setVisible(hasSegments);
    segmentScroll_->setVisible(hasSegments);
    fitSegmentArea();

    splitButton_->setVisible(!s.splitMode && hasSegments);
    splitPanel_->setVisible(s.splitMode);
    // Disables every row at once, so angles, strip widths and the active segment cannot be changed
    // while split points are being placed.
    segmentList_->setEnabled(!s.splitMode);
    if (s.splitMode) {
        splitDoneButton_->setEnabled(s.canCommitSplit);
        splitDoneButton_->setToolTip(s.canCommitSplit ? QString() : Lang::tr("leg_edge_curl_split_need_two"));
        // Capturing by value copies the whole status, although s is a reference, so the text does
        // not depend on lastStatus_ being kept.
        paneltexts::showComposed(splitHint_, [=] {
            return QStringLiteral("%1 \u00b7 %2")
                .arg(Lang::tr("leg_edge_curl_split_hint"),
                    Lang::trForCount("leg_edge_curl_split_points_fmt", s.pendingSplitCount)
                        .arg(s.pendingSplitCount));
        });
    }

    // Without a positive width in the status, the spin box keeps what it showed before.
    if (s.transitionWidth > 0.0)
        taperSpin_->setValue(s.transitionWidth);
    // Rounds instead of cutting off: as doubles, 0.29 * 100.0 comes out just below 29, and
    // truncation would move the slider to 28.
    arcFocusSlider_->setValue(static_cast<int>(std::lround(s.falloff * 100.0)));
    arcPeakSlider_->setValue(static_cast<int>(std::lround(s.peakPosition * 100.0)));
    // Setting a slider to the value it already has emits nothing, so the headers are refreshed
    // here in any case.
    refreshArcLabels();
    const bool multi = s.segments.size() > 1;
    for (QWidget* widget : {static_cast<QWidget*>(taperSpin_), static_cast<QWidget*>(taperLabel_),
             static_cast<QWidget*>(arcFocusSlider_), static_cast<QWidget*>(arcFocusLabel_)})
        widget->setEnabled(multi);
    // Comes after the sliders are set, because the focus slider's handler shows the peak controls
    // for any value above 0, without regard to the number of segments.
    const bool peakShown = multi && s.falloff > 0.0;
    arcPeakSlider_->setVisible(peakShown);
    arcPeakLabel_->setVisible(peakShown);
    updating_ = false;

    // With no edge to curl, the texts go back to their starting state, and the clamp and apply
    // buttons are withdrawn.
    if (!s.hasCurlableEdge) {
        hintLabel_->setText(Lang::tr("leg_edge_curl_hint_pick"));
        selectionLabel_->setStyleSheet(legEdgeCallout(false));
        selectionLabel_->setText(Lang::tr("leg_edge_curl_no_selection"));
        selectionLabel_->setToolTip(QString());
        clampButton_->hide();
        updateApplyButton(false, false);
        return;
    }
    showSelection(s);
}

void LegEdgeCurlTool::showSelection(const LegEdgeStatusEvent& s)
{
    using ortivex::measure::deg;
    using ortivex::measure::mm;
    hintLabel_->setText(Lang::tr("leg_edge_curl_hint_drag"));

    // The first matching case wins, from worst to mildest: torn, folded, beyond the safe angle,
    // fine. With a safe angle of 40, an angle of 55 is beyond it and 30 is fine. A safe angle of 0
    // or less counts as no limit.
    bool warning = true;
    QString verdict;
    if (s.torn)
        verdict = Lang::tr("leg_edge_curl_quality_torn");
    else if (s.foldedTriangles >= 1)
        verdict = QStringLiteral("%1 (%2)").arg(Lang::tr("leg_edge_curl_quality_folded")).arg(s.foldedTriangles);
    else if (s.safeAngle > 0.0 && s.safeAngle < s.angle)
        verdict = Lang::tr("leg_edge_curl_quality_beyond_safe");
    else {
        verdict = Lang::tr("leg_edge_curl_quality_ok");
        warning = false;
    }
    // Passing all values to one arg() call fills them in a single pass, so a percent sign in a
    // translated text cannot be taken for a placeholder. The final % has no number and stays as it
    // is.
    const QString selection
        = QStringLiteral("%1: %2 / %3  \u2022  %4: %5%")
              .arg(Lang::tr("leg_edge_curl_selected"), ortivex::measure::mmValue(s.segmentLength),
                  mm(s.edgeLength), Lang::tr("leg_edge_curl_affected"),
                  ortivex::measure::number(s.affectedPercent, 1));
    QString text = QStringLiteral("%1\n%2").arg(verdict, selection);
    // The separation appears in the label only with damage or a known limit; the tooltip below has
    // it in every case.
    if (s.torn || s.foldedTriangles > 0 || s.safeAngle > 0.0) {
        text += QStringLiteral("\n%1 %2").arg(Lang::tr("leg_edge_curl_separation"), mm(s.separation));
        if (s.safeAngle > 0.0)
            text += QStringLiteral("  \u2022  %1 %2")
                        .arg(Lang::tr("leg_edge_curl_safe_limit"), deg(s.safeAngle));
    }
    selectionLabel_->setStyleSheet(legEdgeCallout(warning));
    selectionLabel_->setText(text);

    QString tip
        = QStringLiteral("%1 %2  \u2022  %3 %4 (%5 %6)")
              .arg(Lang::tr("leg_edge_curl_separation"), mm(s.separation), Lang::tr("leg_edge_curl_crease"),
                  deg(s.creaseAngle), Lang::tr("leg_edge_curl_mesh_roughness"), deg(s.meshRoughness));
    if (s.safeAngle > 0.0)
        tip += QStringLiteral("\n%1 %2").arg(Lang::tr("leg_edge_curl_safe_limit"), deg(s.safeAngle));
    if (s.showWorstEdge)
        tip += QStringLiteral("\n%1: %2").arg(Lang::tr("leg_edge_curl_worst_edge"), deg(s.worstEdgeChange));
    if (s.sliverTriangles > 0)
        tip += QStringLiteral("\n%1: %2").arg(Lang::tr("leg_edge_curl_degenerate")).arg(s.sliverTriangles);
    selectionLabel_->setToolTip(tip);

    // Kept for clampToSafe(), which runs later from a button click and has no status at hand.
    safeAngle_ = s.safeAngle;
    // Tested apart from the verdict, so a torn or folded edge that is past its limit is offered
    // the clamp as well.
    if (s.safeAngle > 0.0 && s.safeAngle < s.angle) {
        paneltexts::showComposed(clampButton_, [=] {
            return QStringLiteral("%1 (%2)").arg(Lang::tr("leg_edge_curl_clamp_to_safe"), deg(s.safeAngle));
        });
        clampButton_->show();
    } else {
        clampButton_->hide();
    }
    // Only torn or folded geometry switches to the "apply anyway" text; going beyond the safe
    // angle alone keeps the normal one.
    updateApplyButton(s.canApply, s.foldedTriangles > 0 || s.torn);
}

// The tooltip explains a disabled button and is cleared once the button can be used. The text
// depends on anyway alone, whether or not the button is enabled.
void LegEdgeCurlTool::updateApplyButton(bool enabled, bool anyway)
{
    applyButton_->setEnabled(enabled);
    applyButton_->setToolTip(enabled ? QString() : Lang::tr("leg_edge_curl_apply_tip"));
    applyButton_->setText(Lang::tr(anyway ? "leg_edge_curl_apply_anyway" : "leg_edge_curl_apply"));
}

// Asks for the safe angle on the active segment, keeping the direction of the curl: with a limit
// of 40, a spin box at -70 gives -40 and one at 70 gives 40. It only emits the signal; the row
// changes when the next status arrives. Without a limit, an active loop or a matching row, nothing
// happens.
void LegEdgeCurlTool::clampToSafe()
{
    if (safeAngle_ <= 0.0 || activeLoop_ < 0)
        return;
    for (const LegEdgeSegmentRow& row : rows_) {
        if (row.loop == activeLoop_ && row.index == activeIndex_) {
            const double angle = row.angleSpin->value() < 0.0 ? -safeAngle_ : safeAngle_;
            Q_EMIT segmentAngleChanged(activeLoop_, activeIndex_, angle);
            return;
        }
    }
}

void LegEdgeCurlTool::showNoOpenEdge()
{
    splitButton_->hide();
    splitPanel_->hide();
    hintLabel_->setStyleSheet(legEdgeCallout(true));
    hintLabel_->setText(Lang::tr("leg_edge_curl_no_open_edge"));
    selectionLabel_->setStyleSheet(legEdgeCallout(false));
    selectionLabel_->setText(Lang::tr("leg_edge_curl_no_selection"));
    selectionLabel_->setToolTip(QString());
    clampButton_->hide();
    updateApplyButton(false, false);
}

// Shows the pick hint, with the number of edges added from two upwards: 1 gives the plain hint, 3
// ends in "(3)". It also returns the hint to the info style after showNoOpenEdge() has turned it
// into a warning.
void LegEdgeCurlTool::setBoundaryCount(int count)
{
    hintLabel_->setStyleSheet(legEdgeCallout(false));
    paneltexts::showComposed(hintLabel_, [=] {
        return count < 2
            ? Lang::tr("leg_edge_curl_hint_pick")
            : QStringLiteral("%1 (%2)").arg(Lang::tr("leg_edge_curl_hint_pick_multi")).arg(count);
    });
}

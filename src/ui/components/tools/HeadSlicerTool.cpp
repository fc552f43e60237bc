/*
 * Shows slice measurements and segment volumes in two tables and turns button presses into signals
 * and bus events; it computes no geometry itself. Callers fill the tables through addSliceRow,
 * updateSliceRow and setVolumeRows, and the cells keep the numbers under custom roles, so a unit
 * change rewrites the texts without new data. Two states steer the controls: the selected row,
 * read by selectedZ, and focusedZ_, the slice in preview, with -1.0 meaning none for both.
 * refreshFocusControls derives the buttons from this pair and has to run after either changes.
 * Adding and deleting are requests: the rows change when addSliceRow or removeSliceRow is called.
 */
#include "ui/components/tools/HeadSlicerTool.h"

#include "core/EventBus.h"
#include "core/HeadSlicerPanelEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/VectorIcons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Cells carry their numbers under these roles, apart from the text: kHeightRole on column 0 of the
// slice table, kValueRole with kKindRole on measured cells, kUpperRole for the upper end of a
// range. Code that needs a number reads the role, since the text is rounded and in the display
// unit.
constexpr int kHeightRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole + 2;
constexpr int kKindRole = Qt::UserRole + 3;
constexpr int kUpperRole = Qt::UserRole + 4;
// The kind tells rewriteByKind how to format the stored value. An unset kind reads as 0, which
// matches none of these.
constexpr int kLengthKind = 1;
constexpr int kVolumeKind = 2;
constexpr int kRangeKind = 3;
constexpr double kSameSliceMm = 0.001;
// updateSliceRow shows a perimeter below this as an error; exactly 100.0 still counts as a
// measurement.
constexpr double kBrokenPerimeterMm = 100.0;

// One key per column, in column order. setHeaderTips indexes this array with 0 to 7 and
// kVolumeTips with 0 to 5, so a new column needs an entry as well.
const char* const kSliceTips[] = {"hs_tip_z", "hs_tip_ap", "hs_tip_ml", "hs_tip_d1",
                                  "hs_tip_d2", "hs_tip_rmin", "hs_tip_rmax", "hs_tip_perimeter"};
const char* const kVolumeTips[] = {"hs_tip_range", "hs_tip_vol", "hs_tip_q1", "hs_tip_q2", "hs_tip_q3", "hs_tip_q4"};

QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    return item;
}

void setRangeTexts(QStandardItem* item, double lowMm, double highMm)
{
    item->setText(QStringLiteral("%1\u2013%2").arg(HeadSlicerTool::formatLength(lowMm),
                                                   HeadSlicerTool::formatLength(highMm)));
    item->setToolTip(QStringLiteral("%1 \u2013 %2").arg(ortivex::measure::mmValue(lowMm), ortivex::measure::mm(highMm)));
}

/// Rewrites the text and tooltip of a cell from its stored value; cells
/// without one ("-", a perimeter only ever in error) are left alone.
void rewriteByKind(QStandardItem* item)
{
    if (!item)
        return;
    const QVariant value = item->data(kValueRole);
    if (!value.isValid())
        return;
    const double v = value.toDouble();
    switch (item->data(kKindRole).toInt()) {
    case kLengthKind:
        item->setText(HeadSlicerTool::formatLength(v));
        item->setToolTip(ortivex::measure::mm(v));
        break;
    case kVolumeKind:
        item->setText(ortivex::measure::cm3Value(v));
        item->setToolTip(ortivex::measure::cm3(v));
        break;
    case kRangeKind:
        setRangeTexts(item, v, item->data(kUpperRole).toDouble());
        break;
    default:
        break;
    }
}

// Value and kind must be stored before rewriteByKind runs, because it reads both back from the
// item.
void setLengthCell(QStandardItem* item, double mm)
{
    item->setData(mm, kValueRole);
    item->setData(kLengthKind, kKindRole);
    rewriteByKind(item);
}

// A list too short for segment i yields a dash with no stored value, so missing quadrants do not
// break the row and later rewrites skip the cell.
QStandardItem* volumeCell(const QList<double>& mm3, qsizetype i)
{
    if (i >= mm3.size())
        return cell(QStringLiteral("-"));
    auto* item = cell(QString());
    // Stored in cm³, at 1000 mm³ to one: 2500000 mm³ is kept as 2500.0, the scale in which
    // rewriteByKind hands it to the cm3 helpers.
    item->setData(mm3[i] / 1000.0, kValueRole);
    item->setData(kVolumeKind, kKindRole);
    rewriteByKind(item);
    return item;
}

// Without a bus instance the event is dropped; the Qt signals sent by the callers do not depend on
// it.
void publishPreview(bool enabled, double z)
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(HeadSlicerSlicePreviewToggledEvent {enabled, z});
}

} // namespace

// Converts to the display unit and picks the decimals by size, so the text stays short. With
// millimetres shown, 12.34 gives 12.3, 12.0 gives 12 and 150.4 gives 150.
QString HeadSlicerTool::formatLength(double mm)
{
    // Rounding to two decimals first settles which branch a value near the limit takes: 99.996
    // becomes 100.0 and is printed without decimals. 99.97 stays below, prints as 100.0 and loses
    // its .0, so both read 100.
    const double shown = std::round(ortivex::measure::lengthFromMm(mm) * 100.0) / 100.0;
    QString text;
    if (std::abs(shown) >= 100.0) {
        text = QString::number(shown, 'f', 0);
    } else {
        text = QString::number(shown, 'f', 1);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
    }
    // A small negative such as -0.04 prints as -0.0 and is chopped to -0; the sign is dropped
    // here.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    // The decimal separator is changed last, because the tests above look for a literal point.
    return ortivex::measure::localizeDecimal(text);
}

HeadSlicerTool::HeadSlicerTool(QWidget* parent)
    : QWidget(parent)
{
    setProperty("toolDockWidth", 400);
    // Has to come first: the calls after it dereference the widgets and models it creates without
    // a check.
    buildLayout();
    applyCalloutStyles();
    setHeaderTexts();
    applyTableStyle();
    // Losing the focus also ends editing. The blocker keeps onEditToggled from running, so this
    // untick sends neither headSlicerEditModeToggled nor the bus event.
    connect(this, &HeadSlicerTool::focusedZChanged, this, [this](double z) {
        if (z < 0.0 && editCheck->isChecked()) {
            const QSignalBlocker blocker(editCheck);
            editCheck->setChecked(false);
        }
        refreshFocusControls();
    });
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
            [this] { refreshUnitTexts(); });
    refreshFocusControls();
}

void HeadSlicerTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* subtitle = new QLabel(Lang::tr("head_slicer_subtitle"), this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(captionLabelStyle());
    layout->addWidget(subtitle);

    busyLabel = new QLabel(this);
    busyLabel->setObjectName(QStringLiteral("tutorial.headSlicer.busyLabel"));
    busyLabel->setWordWrap(true);
    busyLabel->hide();
    layout->addWidget(busyLabel);

    alignmentWarning = new QLabel(Lang::tr("hs_warn_head_not_aligned"), this);
    alignmentWarning->setObjectName(QStringLiteral("headSlicer.alignmentWarning"));
    alignmentWarning->setWordWrap(true);
    layout->addWidget(alignmentWarning);

    auto* addGroup = new QGroupBox(Lang::tr("head_slicer_add_group"), this);
    addGroup->setStyleSheet(groupBoxStyle());
    auto* addRow = new QHBoxLayout(addGroup);
    addRow->addWidget(new QLabel(Lang::tr("z_height"), addGroup));
    zSpin = new LengthSpinBox(addGroup);
    zSpin->setObjectName(QStringLiteral("tutorial.headSlicer.zSpinBox"));
    // Starting at 0 keeps requested heights clear of the negative value that stands for no slice.
    zSpin->setRange(0.0, 800.0);
    zSpin->setMmDecimals(2);
    zSpin->setMmSingleStep(1.0);
    zSpin->setCursor(Qt::IBeamCursor);
    addRow->addWidget(zSpin, 1);
    addButton = new QPushButton(Lang::tr("add_layer"), addGroup);
    addButton->setObjectName(QStringLiteral("tutorial.headSlicer.addSliceButton"));
    addButton->setStyleSheet(primaryButtonStyle());
    addButton->setCursor(Qt::PointingHandCursor);
    addButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(addButton, &QPushButton::clicked, this, [this] { Q_EMIT addLayerRequested(zSpin->value()); });
    addRow->addWidget(addButton);
    layout->addWidget(addGroup);

    auto* measures = new QGroupBox(this);
    measuresBox_ = measures;
    measures->setObjectName(QStringLiteral("tutorial.headSlicer.measurementsBox"));
    measures->setStyleSheet(groupBoxStyle());
    auto* measuresLayout = new QVBoxLayout(measures);
    auto* editRow = new QHBoxLayout;
    editRow->addStretch(1);
    editCheck = new QCheckBox(Lang::tr("edit"), measures);
    editCheck->setObjectName(QStringLiteral("tutorial.headSlicer.editToggle"));
    editCheck->setToolTip(Lang::tr("head_slicer_edit_tip"));
    editCheck->setEnabled(false);
    connect(editCheck, &QCheckBox::toggled, this, &HeadSlicerTool::onEditToggled);
    editRow->addWidget(editCheck);
    measuresLayout->addLayout(editRow);

    sliceModel = new QStandardItemModel(0, 8, this);
    sliceTable = new QTableView(measures);
    sliceTable->setObjectName(QStringLiteral("tutorial.headSlicer.sliceTable"));
    sliceTable->setModel(sliceModel);
    // Runs after setModel and before the mode of column 7 is set: the model supplies the eight
    // sections, and setupTable puts all of them on Stretch, which would overwrite the single
    // column if it came later.
    setupTable(sliceTable);
    // The perimeter's header is the one long word: its column takes its width.
    sliceTable->horizontalHeader()->setSectionResizeMode(7, QHeaderView::ResizeToContents);
    sliceTable->setSelectionMode(QAbstractItemView::SingleSelection);
    sliceTable->setMinimumHeight(170);
    // The selection model belongs to the model set above. Connecting before setModel, or giving
    // the table another model later, would leave this handler without the live selection.
    connect(sliceTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { refreshFocusControls(); });
    measuresLayout->addWidget(sliceTable);

    auto* sliceButtons = new QHBoxLayout;
    // An icon, not an emoji: the bundled fonts have no eye glyph and showed a placeholder.
    previewButton = new QPushButton(makeIcon(QStringLiteral("eye"), QColor(0x47, 0x55, 0x69), 16),
        Lang::tr("head_slicer_preview_btn"), measures);
    previewButton->setObjectName(QStringLiteral("tutorial.headSlicer.previewSliceButton"));
    previewButton->setCheckable(true);
    previewButton->setEnabled(false);
    previewButton->setStyleSheet(toggleButtonStyle());
    previewButton->setCursor(Qt::PointingHandCursor);
    // clicked fires for a press but not for setChecked, so refreshFocusControls can set the button
    // without starting a preview.
    connect(previewButton, &QPushButton::clicked, this, &HeadSlicerTool::onPreviewClicked);
    deleteButton = new QPushButton(QStringLiteral("× ") + Lang::tr("head_slicer_delete_btn"), measures);
    deleteButton->setObjectName(QStringLiteral("tutorial.headSlicer.deleteSliceButton"));
    deleteButton->setEnabled(false);
    deleteButton->setStyleSheet(destructiveButtonStyle());
    deleteButton->setCursor(Qt::PointingHandCursor);
    // The height is read at the moment of the click. With nothing selected selectedZ gives -1.0
    // and no request goes out; otherwise the row stays until removeSliceRow is called.
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        const double z = selectedZ();
        if (z >= 0.0)
            Q_EMIT removeLayerRequested(z);
    });
    sliceButtons->addWidget(previewButton, 1);
    sliceButtons->addWidget(deleteButton, 1);
    measuresLayout->addLayout(sliceButtons);
    layout->addWidget(measures);

    auto* volumeGroup = new QGroupBox(Lang::tr("volume_analysis"), this);
    volumeGroup->setStyleSheet(groupBoxStyle());
    auto* volumeLayout = new QVBoxLayout(volumeGroup);
    volumeModel = new QStandardItemModel(0, 6, this);
    volumeTable = new QTableView(volumeGroup);
    volumeTable->setObjectName(QStringLiteral("tutorial.headSlicer.volumeTable"));
    volumeTable->setModel(volumeModel);
    setupTable(volumeTable);
    // The range and volume headers carry their unit: their columns take their width.
    volumeTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    volumeTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    volumeTable->setSelectionMode(QAbstractItemView::NoSelection);
    volumeTable->setMinimumHeight(130);
    volumeLayout->addWidget(volumeTable);
    auto* hint = new QLabel(Lang::tr("quadrants_desc"), volumeGroup);
    hint->setWordWrap(true);
    hint->setStyleSheet(hintLabelStyle());
    volumeLayout->addWidget(hint);
    layout->addWidget(volumeGroup);

    auto* toggles = new QHBoxLayout;
    legendButton = new QPushButton(Lang::tr("legend"), this);
    legendButton->setCheckable(true);
    legendButton->setChecked(true);
    legendButton->setStyleSheet(toggleButtonStyle());
    legendButton->setCursor(Qt::PointingHandCursor);
    // Connected after setChecked(true), so building the panel emits no legendToggled for the
    // initial state.
    connect(legendButton, &QPushButton::toggled, this, &HeadSlicerTool::legendToggled);
    coordinatesButton = new QPushButton(Lang::tr("coordinates"), this);
    coordinatesButton->setCheckable(true);
    coordinatesButton->setStyleSheet(toggleButtonStyle());
    coordinatesButton->setCursor(Qt::PointingHandCursor);
    connect(coordinatesButton, &QPushButton::toggled, this, &HeadSlicerTool::showCoordinateAxesToggled);
    toggles->addWidget(legendButton, 1);
    toggles->addWidget(coordinatesButton, 1);
    layout->addLayout(toggles);
}

void HeadSlicerTool::setHeadAligned(bool aligned)
{
    // The warning is not hidden at construction, so it stands until this is called with true.
    alignmentWarning->setHidden(aligned);
}

// The warning's colours follow the theme through calloutLabelStyle, while the busy label keeps one
// fixed palette in both themes.
void HeadSlicerTool::applyCalloutStyles()
{
    alignmentWarning->setStyleSheet(calloutLabelStyle(darkMode_, QStringLiteral("warning")));
    busyLabel->setStyleSheet(QStringLiteral("QLabel { background: #eef5ff; color: #1d4f91; border: 1px solid #c7dcf7;"
                                            " border-radius: 6px; padding: 6px 10px; font-size: 12px; }"));
}

void HeadSlicerTool::setupTable(QTableView* table)
{
    QHeaderView* header = table->horizontalHeader();
    // The columns share the available width, which is why the horizontal scroll bar can be off.
    // Callers may afterwards set single columns to the width of their contents.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setMinimumSectionSize(36);
    header->setHighlightSections(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideNone);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = table->font();
    font.setPixelSize(12);
    table->setFont(font);
}

void HeadSlicerTool::applyTableStyle()
{
    const QString style = dataTableStyle(darkMode_);
    sliceTable->setStyleSheet(style);
    volumeTable->setStyleSheet(style);
}

void HeadSlicerTool::setDarkMode(bool dark)
{
    // Stored before the two calls below, which read the member and not the argument.
    darkMode_ = dark;
    applyTableStyle();
    applyCalloutStyles();
}

/// The unit of the lengths is named once, in the measurements' title; the
/// range and volume columns name theirs in their headers. Units follow the
/// measurement unit, so this runs again when it changes.
void HeadSlicerTool::setHeaderTexts()
{
    measuresBox_->setTitle(Lang::tr("hs_measurements_title"));
    sliceModel->setHorizontalHeaderLabels({QStringLiteral("Z"), QStringLiteral("AP"), QStringLiteral("ML"),
                                           QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("Rmin"),
                                           QStringLiteral("Rmax"), Lang::tr("perimeter")});
    volumeModel->setHorizontalHeaderLabels({Lang::tr("hs_col_range"), Lang::tr("hs_col_volume"),
                                            QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3"),
                                            QStringLiteral("Q4")});
    setHeaderTips();
}

void HeadSlicerTool::setHeaderTips()
{
    for (int c = 0; c < 8; ++c)
        sliceModel->setHeaderData(c, Qt::Horizontal, Lang::tr(kSliceTips[c]), Qt::ToolTipRole);
    for (int c = 0; c < 6; ++c)
        volumeModel->setHeaderData(c, Qt::Horizontal, Lang::tr(kVolumeTips[c]), Qt::ToolTipRole);
}

void HeadSlicerTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer emits from the event loop, so listeners run outside the show event. With this
    // as context the call is dropped if the panel is destroyed first. A later showing emits again,
    // so receivers must expect repeats.
    QTimer::singleShot(0, this, [this] { Q_EMIT autoSlicesRequested(); });
}

// Finds a row by its stored height and not by its text, since two close heights can read the same
// after rounding. Gives -1 when none lies within kSameSliceMm; adding, removing and updating rely
// on that to skip duplicate or unknown heights.
int HeadSlicerTool::rowOf(double zMm) const
{
    for (int r = 0; r < sliceModel->rowCount(); ++r) {
        if (std::abs(sliceModel->item(r, 0)->data(kHeightRole).toDouble() - zMm) < kSameSliceMm)
            return r;
    }
    return -1;
}

// Appends at the end, so rows lie in the order they were added and not by height. A height already
// present leaves its row and measurements as they are.
void HeadSlicerTool::addSliceRow(double zMm)
{
    if (rowOf(zMm) >= 0)
        return;
    QList<QStandardItem*> items;
    QStandardItem* height = cell(formatLength(zMm));
    height->setData(zMm, kHeightRole);
    items << height;
    // The dashes have no kValueRole, which marks them as unmeasured for rewriteByKind and rows().
    for (int c = 1; c < 8; ++c)
        items << cell(QStringLiteral("-"));
    sliceModel->appendRow(items);
}

void HeadSlicerTool::removeSliceRow(double zMm)
{
    const int r = rowOf(zMm);
    if (r >= 0)
        sliceModel->removeRow(r);
}

// Takes the lengths in millimetres and stores them unrounded. A height without a row is ignored,
// so addSliceRow must come first.
void HeadSlicerTool::updateSliceRow(double zMm, double apMm, double mlMm, double d1Mm, double d2Mm, double rminMm,
                                    double rmaxMm, double perimeterMm)
{
    const int r = rowOf(zMm);
    if (r < 0)
        return;
    const double lengths[] = {apMm, mlMm, d1Mm, d2Mm, rminMm, rmaxMm};
    // Column 0 holds the height, so column c takes lengths[c - 1]: AP in column 1 comes from index
    // 0, Rmax in column 6 from index 5.
    for (int c = 1; c <= 6; ++c)
        setLengthCell(sliceModel->item(r, c), lengths[c - 1]);
    QStandardItem* perimeter = sliceModel->item(r, 7);
    // A perimeter of 99.9 shows the error text in red; 540.0 is stored and formatted like the
    // other lengths.
    if (perimeterMm < kBrokenPerimeterMm) {
        perimeter->setText(Lang::tr("hs_perimeter_error"));
        perimeter->setForeground(QColor(QStringLiteral("#dc2626")));
        perimeter->setToolTip(Lang::tr("hs_perimeter_error_tip"));
    } else {
        // Clears the red that an earlier error may have left on this cell.
        perimeter->setData(QVariant(), Qt::ForegroundRole);
        setLengthCell(perimeter, perimeterMm);
    }
}

// Empties both tables and drops the volumes and the focus. focusedZ_ is written directly and the
// edit box is unticked under a blocker, so neither focusedZChanged nor the edit signals go out;
// the controls are therefore refreshed by hand at the end.
void HeadSlicerTool::resetSlices()
{
    sliceModel->removeRows(0, sliceModel->rowCount());
    volumeModel->removeRows(0, volumeModel->rowCount());
    volumes_ = Volumes {};
    focusedZ_ = -1.0;
    if (editCheck->isChecked()) {
        const QSignalBlocker blocker(editCheck);
        editCheck->setChecked(false);
    }
    refreshFocusControls();
}

// Sorted ascending, unlike the table itself: rows added as 80, 20, 50 come back as 20, 50, 80.
QList<double> HeadSlicerTool::sliceHeights() const
{
    QList<double> heights;
    for (int r = 0; r < sliceModel->rowCount(); ++r)
        heights << sliceModel->item(r, 0)->data(kHeightRole).toDouble();
    std::sort(heights.begin(), heights.end());
    return heights;
}

// Copies the table in row order, unsorted. A cell without a stored value gives 0.0, so filled,
// which turns true once one of the seven cells has a value, tells an unmeasured slice from real
// zeros.
QList<HeadSlicerTool::SliceRow> HeadSlicerTool::rows() const
{
    QList<SliceRow> out;
    for (int r = 0; r < sliceModel->rowCount(); ++r) {
        SliceRow row;
        row.z = sliceModel->item(r, 0)->data(kHeightRole).toDouble();
        for (int c = 1; c < 8; ++c) {
            const QVariant v = sliceModel->item(r, c)->data(kValueRole);
            row.filled = row.filled || v.isValid();
            row.values[static_cast<std::size_t>(c - 1)] = v.toDouble();
        }
        out << row;
    }
    return out;
}

// Two neighbouring heights bound one segment, so n heights need n - 1 volumes. Heights 10, 50, 90
// with two volumes give the rows 10–50 and 50–90. Heights are used in the order given, without
// sorting. Quadrant lists may be shorter; their missing cells show a dash.
void HeadSlicerTool::setVolumeRows(const QList<double>& heightsMm, const QList<double>& volumesMm3,
                                   const QList<double>& q1Mm3, const QList<double>& q2Mm3,
                                   const QList<double>& q3Mm3, const QList<double>& q4Mm3)
{
    volumeModel->removeRows(0, volumeModel->rowCount());
    // Kept as given, even when the check below leaves the table empty.
    volumes_ = Volumes {heightsMm, volumesMm3, q1Mm3, q2Mm3, q3Mm3, q4Mm3};
    if (heightsMm.size() < 2 || volumesMm3.size() != heightsMm.size() - 1)
        return;
    for (qsizetype i = 0; i + 1 < heightsMm.size(); ++i) {
        QStandardItem* range = cell(QString());
        // A range cell holds two numbers, the lower end as its value and the upper end under its
        // own role. Both must be set before the rewrite reads them.
        range->setData(heightsMm[i], kValueRole);
        range->setData(kRangeKind, kKindRole);
        range->setData(heightsMm[i + 1], kUpperRole);
        rewriteByKind(range);
        volumeModel->appendRow({range, volumeCell(volumesMm3, i), volumeCell(q1Mm3, i), volumeCell(q2Mm3, i),
                                volumeCell(q3Mm3, i), volumeCell(q4Mm3, i)});
    }
}

// Formats from the stored numbers and not from the shown texts, so switching units back and forth
// loses no precision.
void HeadSlicerTool::refreshUnitTexts()
{
    setHeaderTexts();
    for (int r = 0; r < sliceModel->rowCount(); ++r) {
        QStandardItem* height = sliceModel->item(r, 0);
        // Column 0 has its number under kHeightRole, which rewriteByKind does not read, so it is
        // formatted here.
        height->setText(formatLength(height->data(kHeightRole).toDouble()));
        for (int c = 1; c < 8; ++c)
            rewriteByKind(sliceModel->item(r, c));
    }
    for (int r = 0; r < volumeModel->rowCount(); ++r) {
        for (int c = 0; c < 6; ++c)
            rewriteByKind(volumeModel->item(r, c));
    }
}

// Gives the stored height of the selected row, or -1.0 for no selection. Height 0.0 is a valid
// slice, so callers must test for >= 0.0 and not for > 0.0.
double HeadSlicerTool::selectedZ() const
{
    QItemSelectionModel* selection = sliceTable->selectionModel();
    if (!selection)
        return -1.0;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return -1.0;
    return sliceModel->item(rows.first().row(), 0)->data(kHeightRole).toDouble();
}

// Emits only on a change of more than 0.0001, so focusing the same slice again or clearing twice
// (-1.0 against -1.0) stays silent. The member is set before the signal because the constructor's
// handler refreshes the controls from it.
void HeadSlicerTool::setFocusedZ(double zMm)
{
    if (std::abs(zMm - focusedZ_) <= 1e-4)
        return;
    focusedZ_ = zMm;
    Q_EMIT focusedZChanged(zMm);
}

// With 80 selected and 50 focused, preview and delete are enabled and preview is unchecked;
// selecting 50 checks it. With nothing selected and 50 focused, the edit box alone stays enabled,
// so that editing can still be switched off.
void HeadSlicerTool::refreshFocusControls()
{
    const double s = selectedZ();
    const double f = focusedZ_;
    previewButton->setEnabled(s >= 0.0);
    deleteButton->setEnabled(s >= 0.0);
    editCheck->setEnabled(s >= 0.0 || f >= 0.0);
    // setChecked would emit toggled; the blocker keeps this derived state from looking like user
    // input.
    const QSignalBlocker blocker(previewButton);
    previewButton->setChecked(s >= 0.0 && f >= 0.0 && std::abs(f - s) < kSameSliceMm);
}

// The focus is stored first, so state and controls are up to date when the request goes out. The
// request and the preview event are sent even if this slice already had the focus.
void HeadSlicerTool::focusOn(double zMm)
{
    setFocusedZ(zMm);
    Q_EMIT focusSliceRequested(zMm);
    publishPreview(true, zMm);
}

// Works as a switch on the selected slice. With 50 focused and 80 selected, one press moves the
// focus to 80 and a second one clears it and ends the preview.
void HeadSlicerTool::onPreviewClicked()
{
    const double s = selectedZ();
    if (s < 0.0) {
        refreshFocusControls();
        return;
    }
    if (focusedZ_ >= 0.0 && std::abs(focusedZ_ - s) < kSameSliceMm) {
        setFocusedZ(-1.0);
        Q_EMIT unfocusSliceRequested();
        publishPreview(false, -1.0);
    } else {
        focusOn(s);
    }
    // The click has already flipped the checkable button, so its state is set again from selection
    // and focus.
    refreshFocusControls();
}

// Switching on needs a focused slice, and a selected row wins over an older focus. With 80
// selected and 50 focused, the focus moves to 80 first; with nothing selected, 50 is edited as it
// stands. Switching off skips this and goes straight to the announcement.
void HeadSlicerTool::onEditToggled(bool on)
{
    if (on) {
        const double s = selectedZ();
        const double f = focusedZ_;
        if (f < 0.0 || (s >= 0.0 && std::abs(s - f) >= kSameSliceMm)) {
            // With neither selection nor focus the tick is taken back and nothing is announced.
            // The blocker stops setChecked(false) from entering this method again.
            if (s < 0.0) {
                const QSignalBlocker blocker(editCheck);
                editCheck->setChecked(false);
                return;
            }
            focusOn(s);
            refreshFocusControls();
        }
    }
    // Announced after focusOn, so receivers learn which slice has the focus before edit mode
    // starts.
    Q_EMIT headSlicerEditModeToggled(on);
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(HeadSlicerEditModeChangedEvent {on});
}

void HeadSlicerTool::setCoordinatesChecked(bool checked)
{
    // Without the blocker this would emit showCoordinateAxesToggled, and a caller that answers
    // that signal by setting the button would be notified of its own change.
    const QSignalBlocker blocker(coordinatesButton);
    coordinatesButton->setChecked(checked);
}

void HeadSlicerTool::setBusyText(const QString& text)
{
    busyText_ = text;
    busyLabel->setText(QStringLiteral("\u21BB ") + text); // ↻: a glyph the bundled fonts hold
    // An empty text hides the label, so passing one is how the busy state ends.
    busyLabel->setVisible(!text.isEmpty());
}

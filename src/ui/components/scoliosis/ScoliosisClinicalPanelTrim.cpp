/*
 * Builds the trim page and keeps its widgets and the brace design in step. The numeric fields come
 * from one table: makeTrimPageSpin() turns a row into a spin box bound to its design field, and
 * refreshTrimPageWidgets() writes the design back through the same rows. Edits from the map, the
 * reset button and the strap count go through applyDesignEdit(). The spin boxes are stored by
 * creation order and matched to rows by index, so the boxes of the page have to be built in table
 * order.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Page 5 of the clinical panel: trim margins, sector offsets, flare, opening
// and straps, with the trim map.

namespace scoliosis::ui {

namespace {

/// One length or degree field of the page: its row, its field and its spin
/// box's range, step and decimals. Lengths in mm, angles in degrees.
struct TrimPageSpinRow {
    // Translation key, looked up when the page is built.
    const char* labelKey;
    const char* suffix; ///< " mm" gives a length spin box
    double min;
    double max;
    double step;
    // The slot width needs one decimal because it moves in steps of 0.5; the other rows step by
    // whole units and show none.
    int decimals;
    // Returns a reference into the design it is given, so the same accessor serves to write an
    // edit and to read the value back. A lambda without captures converts to this plain function
    // pointer, which lets the table be constexpr.
    double& (*field)(scoliosis::BraceDesign&);
};

// In the page's row order. The margins list the left axilla first, the
// reverse of the design file's order.
constexpr TrimPageSpinRow kTrimPageSpinRows[] = {
    {"scg_trim_axilla_left", " mm", 0.0, 120.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.axillaLeft; }},
    {"scg_trim_axilla_right", " mm", 0.0, 120.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.axillaRight; }},
    {"scg_trim_xiphoid", " mm", -80.0, 80.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.xiphoid; }},
    {"scg_trim_scapula", " mm", -80.0, 80.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.scapula; }},
    {"scg_trim_pubis", " mm", 0.0, 80.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.pubis; }},
    {"scg_trim_sacrum", " mm", -80.0, 80.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.sacrum; }},
    {"scg_trim_crest", " mm", -60.0, 60.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.iliacCrest; }},
    {"scg_trim_troch", " mm", -60.0, 60.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.trochanter; }},
    {"scg_trim_flare", " °", 0.0, 40.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.flare; }},
    {"scg_trim_flare_band", " mm", 0.0, 50.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.trim.flareBand; }},
    {"scg_opening_gap", " mm", 0.0, 40.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.opening.gap; }},
    {"scg_opening_offset", " °", -45.0, 45.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.opening.angleOffset; }},
    {"scg_strap_slot_length", " mm", 10.0, 60.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.straps.slotLength; }},
    {"scg_strap_slot_width", " mm", 2.0, 12.0, 0.5, 1,
        [](scoliosis::BraceDesign& d) -> double& { return d.straps.slotWidth; }},
    {"scg_strap_edge", " mm", 8.0, 80.0, 1.0, 0,
        [](scoliosis::BraceDesign& d) -> double& { return d.straps.edgeDistance; }},
};

// Where each group of rows starts in the table.
constexpr int kTrimPageFlareRow = 8;
// Rows 10 and 11, the gap and the offset. A row inserted further up the table moves this start and
// the strap start by one.
constexpr int kTrimPageOpeningRow = 10;
// Rows 12 to 14; a row appended to the table joins this group without a change here.
constexpr int kTrimPageStrapRow = 12;
constexpr int kTrimPageRowCount = static_cast<int>(std::size(kTrimPageSpinRows));

} // namespace

// The margins box has to be created before the opening box: the first makes rows 0 to 9 and the
// second rows 10 to 14, which is the order refreshTrimPageWidgets() relies on. The page is built
// once per panel, as a second run would append to the same spin box list.
QWidget* ScoliosisClinicalPanel::createTrimPage()
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();
    layout->addWidget(createTrimMapBox(content));
    layout->addWidget(createTrimMarginsBox(content));
    layout->addWidget(createOpeningBox(content));
    // Takes up the spare height, so the boxes stay together at the top.
    layout->addStretch(1);
    return content;
}

// The row is used as an index unchecked, so it must lie within the table. The new spin box is
// appended to trimPageSpins_, and its position there equals its row only while rows are requested
// in ascending order without gaps.
QDoubleSpinBox* ScoliosisClinicalPanel::makeTrimPageSpin(QWidget* parent, int row)
{
    const TrimPageSpinRow& info = kTrimPageSpinRows[row];
    QDoubleSpinBox* spin
        = makeSpin(parent, info.decimals, QString::fromUtf8(info.suffix), info.min, info.max, info.step);
    // Copies the function pointer into the lambda, so the binding doesn't hold on to the local
    // reference.
    bindSpin(spin, [field = info.field](scoliosis::BraceDesign& d, double v) { field(d) = v; });
    trimPageSpins_.push_back(spin);
    return spin;
}

QWidget* ScoliosisClinicalPanel::createTrimMapBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_map_box"), parent);
    auto* boxLayout = new QVBoxLayout(box);
    trimMap_ = withTutorialId(
        new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Trim, box), "tutorial.scoliosis.trimMap");
    boxLayout->addWidget(trimMap_);
    boxLayout->addWidget(makeHintLabel(Lang::tr("scg_map_trim_hint"), box));
    auto* reset = makeSecondaryButton(Lang::tr("scg_trim_reset_offsets"), box);
    boxLayout->addWidget(reset);

    // A drag reports previews while the pointer moves and commits on release.
    connect(trimMap_, &ScoliosisBraceMapWidget::trimOffsetChanged, this,
        [this](int sector, bool upper, double offsetMm, bool commit) {
            // Checked before the cast below, which would turn a negative sector into a huge index.
            if (sector < 0 || sector >= scoliosis::kTrimSectorCount)
                return;
            applyDesignEdit(
                [sector, upper, offsetMm](scoliosis::BraceDesign& d) {
                    // The upper and lower edges keep separate offsets, one per sector, in mm.
                    auto& offsets = upper ? d.trim.upperOffsets : d.trim.lowerOffsets;
                    offsets[static_cast<std::size_t>(sector)] = offsetMm;
                },
                commit);
        });
    connect(reset, &QPushButton::clicked, this, [this] {
        // Clears both edges in one committed edit, leaving the margins as they are.
        applyDesignEdit(
            [](scoliosis::BraceDesign& d) {
                d.trim.upperOffsets.fill(0.0);
                d.trim.lowerOffsets.fill(0.0);
            },
            true);
    });
    return box;
}

// Shows rows 0 to 7, the two trochanter check boxes, then the flare rows 8 and 9. The check boxes
// are not part of trimPageSpins_, so standing between the rows doesn't disturb the numbering.
QWidget* ScoliosisClinicalPanel::createTrimMarginsBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_trim_box"), parent), "tutorial.scoliosis.trimMargins");
    auto* form = new QFormLayout(box);
    for (int row = 0; row < kTrimPageFlareRow; ++row)
        form->addRow(Lang::tr(kTrimPageSpinRows[row].labelKey), makeTrimPageSpin(box, row));
    trochanterLeftCheck_ = new QCheckBox(Lang::tr("scg_trim_troch_left"), box);
    form->addRow(trochanterLeftCheck_);
    trochanterRightCheck_ = new QCheckBox(Lang::tr("scg_trim_troch_right"), box);
    form->addRow(trochanterRightCheck_);
    for (int row = kTrimPageFlareRow; row < kTrimPageOpeningRow; ++row)
        form->addRow(Lang::tr(kTrimPageSpinRows[row].labelKey), makeTrimPageSpin(box, row));

    bindCheck(
        trochanterLeftCheck_, [](scoliosis::BraceDesign& d, bool on) { d.trim.trochanterExtLeft = on; });
    bindCheck(
        trochanterRightCheck_, [](scoliosis::BraceDesign& d, bool on) { d.trim.trochanterExtRight = on; });
    return box;
}

QWidget* ScoliosisClinicalPanel::createOpeningBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_opening_box"), parent);
    auto* form = new QFormLayout(box);
    openingTypeCombo_ = withTutorialId(
        makeKeyCombo(box, {"scg_opening_none", "scg_opening_anterior", "scg_opening_posterior"}),
        "tutorial.scoliosis.openingType");
    // The combo index is the number of the opening type, so the order of the keys above must
    // follow the OpeningType values. It is set before the combo is bound below.
    openingTypeCombo_->setCurrentIndex(static_cast<int>(design_.opening.type));
    form->addRow(Lang::tr("scg_opening_type"), openingTypeCombo_);
    for (int row = kTrimPageOpeningRow; row < kTrimPageStrapRow; ++row)
        form->addRow(Lang::tr(kTrimPageSpinRows[row].labelKey), makeTrimPageSpin(box, row));

    // A plain spin box with keyboard tracking: every typed digit is an edit.
    strapCountSpin_ = withTutorialId(new QSpinBox(box), "tutorial.scoliosis.strapCount");
    strapCountSpin_->setRange(0, 5);
    // Set before the connection is made, so showing the initial count doesn't count as an edit.
    strapCountSpin_->setValue(design_.straps.count);
    form->addRow(Lang::tr("scg_strap_count"), strapCountSpin_);
    for (int row = kTrimPageStrapRow; row < kTrimPageRowCount; ++row)
        form->addRow(Lang::tr(kTrimPageSpinRows[row].labelKey), makeTrimPageSpin(box, row));
    form->addRow(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(5), box));
    // Same page number as the help text above; status labels are indexed by page.
    pageStatusLabels_[5] = makeStatusLabel(box);
    form->addRow(pageStatusLabels_[5]);

    bindCombo(openingTypeCombo_, [](scoliosis::BraceDesign& d, int index) {
        d.opening.type = static_cast<scoliosis::OpeningType>(index);
    });
    connect(strapCountSpin_, &QSpinBox::valueChanged, this, [this](int count) {
        applyDesignEdit([count](scoliosis::BraceDesign& d) { d.straps.count = count; }, false);
    });
    return box;
}

void ScoliosisClinicalPanel::refreshTrimPageWidgets()
{
    // The combo stands for the whole page: the margins box is built before it, so once it exists
    // the check boxes do too. Before that there is nothing to refresh.
    if (!openingTypeCombo_)
        return;
    // Spin box and table row share the index, for example 13 for the slot width.
    for (std::size_t row = 0; row < trimPageSpins_.size(); ++row)
        trimPageSpins_[row]->setValue(kTrimPageSpinRows[row].field(design_));
    trochanterLeftCheck_->setChecked(design_.trim.trochanterExtLeft);
    trochanterRightCheck_->setChecked(design_.trim.trochanterExtRight);
    openingTypeCombo_->setCurrentIndex(static_cast<int>(design_.opening.type));
    // QSpinBox emits valueChanged only when the number differs, so refreshing an unchanged count
    // is silent.
    strapCountSpin_->setValue(design_.straps.count);
}

} // namespace scoliosis::ui

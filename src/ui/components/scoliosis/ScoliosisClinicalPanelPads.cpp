/*
 * Builds the pad page and keeps the map, the list and the editor in step with the pads in
 * `design_`. A change by the user goes through `editPadAt` or `appendPad` to `applyDesignEdit`,
 * after which the affected widgets are refreshed from the design. Selection runs through
 * `showPadSelection`; `onPadPicked` adds the signal for picks made by the user. Refreshing sets
 * widget values, which fires their change signals, so it has to happen while `syncing_` is true or
 * the handlers would write the shown values back as edits.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/PercentAffix.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

// Page 4 of the clinical panel: the brace map, the pad list and the pad editor.
// `selectedPad_` is the one selection; the list row, the map and the editor
// follow it, always moved under `syncing_` so that following emits nothing.

namespace scoliosis::ui {

namespace {

// Label key and list row colour of one pad kind. The table also fills the kind combo, whose row
// index is cast straight back to `PadKind`, so its order must match the enum.
struct PadsKindInfo {
    const char* textKey;
    const char* listColour;
};

/// In PadKind value order.
constexpr PadsKindInfo kPadsKinds[] = {
    {"scg_pad_kind_pressure", "#dc3c32"},
    {"scg_pad_kind_counter", "#ec8c28"},
    {"scg_pad_kind_expansion", "#286edc"},
    {"scg_pad_kind_relief", "#5ab4e6"},
};

/// In PadAnchor value order; the last one carries the vertebra as %1.
constexpr const char* kPadsAnchorKeys[]
    = {"scg_anchor_th_apex", "scg_anchor_lu_apex", "scg_anchor_axilla_concave", "scg_anchor_axilla_convex",
        "scg_anchor_crest", "scg_anchor_troch", "scg_anchor_asis", "scg_anchor_xiphoid", "scg_anchor_level"};

const PadsKindInfo& padsKindInfo(scoliosis::PadKind kind)
{
    // A kind beyond the table falls back to the last entry: value 7 gives index 3. A negative
    // value becomes a huge unsigned number and ends up there too.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(kind), std::size(kPadsKinds) - 1);
    return kPadsKinds[index];
}

// Tells the kinds whose depth is negative from those whose depth is positive. It takes an int so
// that a combo index can be tested directly.
bool padsPressesIn(int kind)
{
    return kind == static_cast<int>(scoliosis::PadKind::Pressure)
        || kind == static_cast<int>(scoliosis::PadKind::Counter);
}

} // namespace

QString ScoliosisClinicalPanel::padDisplayName(const scoliosis::BracePad& pad)
{
    return padDisplayName(pad.name);
}

QString ScoliosisClinicalPanel::padDisplayName(const std::string& name)
{
    // A name starting with `scp_` is a translation key and follows the interface language; any
    // other name is shown exactly as stored.
    if (name.rfind("scp_", 0) == 0)
        return Lang::tr(name.c_str());
    return QString::fromStdString(name);
}

QWidget* ScoliosisClinicalPanel::createPadsPage()
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();

    // Brace map with its background choice, shared by all three maps.
    auto* mapBox = new QGroupBox(Lang::tr("scg_map_box"), content);
    auto* mapLayout = new QVBoxLayout(mapBox);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(new QLabel(Lang::tr("scg_map_background"), mapBox));
    mapBackgroundCombo_ = makeKeyCombo(mapBox, {"scg_map_bg_deviation", "scg_map_bg_anatomy"});
    mapBackgroundCombo_->setObjectName(QStringLiteral("scoliosisMapBackground"));
    backgroundRow->addWidget(mapBackgroundCombo_, 1);
    mapLayout->addLayout(backgroundRow);
    padMap_ = withTutorialId(
        new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Pads, mapBox), "tutorial.scoliosis.padMap");
    mapLayout->addWidget(padMap_);
    mapLayout->addWidget(makeHintLabel(Lang::tr("scg_map_pads_hint"), mapBox));
    layout->addWidget(mapBox);

    // Pad list and its actions.
    auto* listBox = new QGroupBox(Lang::tr("scg_pads_box"), content);
    auto* listLayout = new QVBoxLayout(listBox);
    padList_ = withTutorialId(new QListWidget(listBox), "tutorial.scoliosis.padList");
    padList_->setMinimumHeight(140);
    listLayout->addWidget(padList_);
    auto* actions = new QHBoxLayout;
    auto* addPressure = withTutorialId(makeSecondaryButton(Lang::tr("scg_pad_add_pressure"), listBox),
        "tutorial.scoliosis.addPressureButton");
    auto* addExpansion = withTutorialId(makeSecondaryButton(Lang::tr("scg_pad_add_expansion"), listBox),
        "tutorial.scoliosis.addExpansionButton");
    auto* mirror = makeSecondaryButton(Lang::tr("scg_pad_duplicate"), listBox);
    mirror->setObjectName(QStringLiteral("scoliosisPadMirror"));
    auto* remove = makeSecondaryButton(Lang::tr("scg_pad_remove"), listBox);
    remove->setObjectName(QStringLiteral("scoliosisPadDelete"));
    for (QPushButton* button : {addPressure, addExpansion, mirror, remove})
        actions->addWidget(button);
    listLayout->addLayout(actions);
    layout->addWidget(listBox);

    // Editor of the selected pad.
    auto* editor = withTutorialId(
        new QGroupBox(Lang::tr("scg_pad_edit_box"), content), "tutorial.scoliosis.padEditor");
    padEditor_ = editor;
    auto* form = new QFormLayout(editor);
    padNameEdit_ = new QLineEdit(editor);
    padNameEdit_->setObjectName(QStringLiteral("scoliosisPadName"));
    form->addRow(Lang::tr("scg_pad_name"), padNameEdit_);
    padKindCombo_ = new QComboBox(editor);
    padKindCombo_->setObjectName(QStringLiteral("scoliosisPadKind"));
    // Added in table order, so that row index and `PadKind` value are the same number.
    for (const PadsKindInfo& kind : kPadsKinds)
        padKindCombo_->addItem(Lang::tr(kind.textKey));
    form->addRow(Lang::tr("scg_pad_kind"), padKindCombo_);
    padEnabledCheck_ = new QCheckBox(Lang::tr("scg_pad_enabled"), editor);
    padEnabledCheck_->setObjectName(QStringLiteral("scoliosisPadEnabled"));
    form->addRow(padEnabledCheck_);

    // Creates a spin box, names it and adds its labelled row, so the order of the calls below is
    // the order of the rows on the page.
    const auto spinRow = [&](const char* labelKey, const char* name, int decimals, const QString& suffix,
                             double min, double max, double step) {
        QDoubleSpinBox* spin = makeSpin(editor, decimals, suffix, min, max, step);
        spin->setObjectName(QLatin1String(name));
        form->addRow(Lang::tr(labelKey), spin);
        return spin;
    };
    const QString degrees = QStringLiteral(" °");
    const QString mm = QStringLiteral(" mm");
    padAngleSpin_ = spinRow("scg_pad_angle", "scoliosisPadAngle", 0, degrees, -180.0, 180.0, 1.0);
    // The range is a full circle, so stepping past 180 continues at -180 and the pad can be turned
    // all the way round.
    padAngleSpin_->setWrapping(true);
    // The design gives a pad's offset from its anchor no range, and a pad
    // placed by a click far from its anchor (the front of the pelvis for a
    // thoracic-apex pad) lies some 300 mm below it: the box spans a whole
    // trunk's height either way, so it shows the pad's real offset and an edit
    // of another field never writes a clamped one back.
    padOffsetSpin_ = spinRow("scg_pad_offset", "scoliosisPadOffset", 0, mm, -1000.0, 1000.0, 1.0);
    padAnchorLabel_ = makeHintLabel(QString(), editor);
    form->addRow(padAnchorLabel_);
    padWidthSpin_ = spinRow("scg_pad_width", "scoliosisPadWidth", 0, mm, 20.0, 300.0, 5.0);
    padHeightSpin_ = spinRow("scg_pad_height", "scoliosisPadHeight", 0, mm, 20.0, 300.0, 5.0);
    // The sign carries the direction: pressure and counter pads get a negative depth, expansion
    // and relief pads a positive one, as set when the kind changes.
    padDepthSpin_ = withTutorialId(spinRow("scg_pad_depth", "scoliosisPadDepth", 1, mm, -20.0, 30.0, 0.5),
        "tutorial.scoliosis.padDepth");
    padTiltSpin_ = spinRow("scg_pad_tilt", "scoliosisPadTilt", 0, degrees, -80.0, 80.0, 1.0);
    // Shown as a percentage but stored as a fraction: 45 in the box is 0.45 in the pad.
    padPlateauSpin_ = spinRow("scg_pad_plateau", "scoliosisPadPlateau", 0, QString(), 0.0, 90.0, 5.0);
    setPercentAffix(padPlateauSpin_);

    auto* place = withTutorialId(
        makeSecondaryButton(Lang::tr("scg_pad_place_3d"), editor), "tutorial.scoliosis.padPlaceButton");
    form->addRow(place);
    form->addRow(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(4), editor));
    pageStatusLabels_[4] = makeStatusLabel(editor);
    form->addRow(pageStatusLabels_[4]);
    // Nothing is selected yet; `refreshPadEditor` enables the box once a pad is.
    editor->setEnabled(false);
    layout->addWidget(editor);
    layout->addStretch(1);

    // Connections, after every widget holds its start value.
    connect(mapBackgroundCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The other two maps are not created on this page, so they are skipped while they are
        // still null.
        for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
            if (map)
                map->setBackgroundMode(index != 0 ? 1 : 0);
        }
    });
    connect(padList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is also moved by code in `showPadSelection`; only a move by the user may count
        // as a pick.
        if (!syncing_)
            onPadPicked(row);
    });
    connect(padMap_, &ScoliosisBraceMapWidget::padSelected, this, &ScoliosisClinicalPanel::onPadPicked);
    // The map names the pad under the pointer, which need not be the selected one.
    connect(padMap_, &ScoliosisBraceMapWidget::padMoved, this,
        [this](int index, double angleDeg, double offsetZmm, bool commit) {
            // `commit` is passed on just as the map reports it. The index comes from the map as
            // well, so the right pad changes even when another one is selected.
            editPadAt(
                index,
                [angleDeg, offsetZmm](scoliosis::BracePad& pad) {
                    pad.angle = angleDeg;
                    pad.offsetZ = offsetZmm;
                },
                commit);
            refreshPadWidgetsSyncing(false, true);
        });
    connect(padMap_, &ScoliosisBraceMapWidget::padResized, this,
        [this](int index, double widthMm, double heightMm, bool commit) {
            // Same path as a move, but with the pad's size.
            editPadAt(
                index,
                [widthMm, heightMm](scoliosis::BracePad& pad) {
                    pad.width = widthMm;
                    pad.height = heightMm;
                },
                commit);
            refreshPadWidgetsSyncing(false, true);
        });
    connect(padMap_, &ScoliosisBraceMapWidget::padAddRequested, this, &ScoliosisClinicalPanel::addPadAt);
    connect(addPressure, &QPushButton::clicked, this, [this] { addPad(scoliosis::PadKind::Pressure); });
    connect(addExpansion, &QPushButton::clicked, this, [this] { addPad(scoliosis::PadKind::Expansion); });
    connect(mirror, &QPushButton::clicked, this, &ScoliosisClinicalPanel::mirrorSelectedPad);
    connect(remove, &QPushButton::clicked, this, &ScoliosisClinicalPanel::deleteSelectedPad);
    connect(place, &QPushButton::clicked, this, [this] {
        // With no pad selected there is nothing to place, and the click does nothing.
        if (selectedPad_ >= 0)
            Q_EMIT padPlaceRequested(selectedPad_);
    });

    // `editingFinished` is not fired by `setText`, so this handler needs no `syncing_` test. A
    // blank name leaves the old one in place, and the list is rebuilt because its rows show the
    // name.
    connect(padNameEdit_, &QLineEdit::editingFinished, this, [this] {
        const std::string name = padNameEdit_->text().trimmed().toStdString();
        editPadAt(
            selectedPad_,
            [&name](scoliosis::BracePad& pad) {
                if (!name.empty())
                    pad.name = name;
            },
            true);
        refreshPadWidgetsSyncing(true, false);
    });
    connect(padKindCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (syncing_)
            return;
        editPadAt(
            selectedPad_,
            [index](scoliosis::BracePad& pad) {
                pad.kind = static_cast<scoliosis::PadKind>(index);
                // Keeps the amount and fixes the sign to suit the new kind: a pressure pad at -8
                // becomes 8 as an expansion pad, and -8 again when switched back.
                pad.depth = padsPressesIn(index) ? -std::abs(pad.depth) : std::abs(pad.depth);
            },
            true);
        // The editor is refreshed too, since the depth may have changed sign along with the kind.
        refreshPadWidgetsSyncing(true, true);
    });
    connect(padEnabledCheck_, &QCheckBox::toggled, this, [this](bool checked) {
        if (syncing_)
            return;
        editPadAt(
            selectedPad_, [checked](scoliosis::BracePad& pad) { pad.enabled = checked; }, true);
        // The list row is struck out or restored to match.
        refreshPadWidgetsSyncing(true, false);
    });
    bindPadSpin(padAngleSpin_, [](scoliosis::BracePad& pad, double v) { pad.angle = v; });
    bindPadSpin(padOffsetSpin_, [](scoliosis::BracePad& pad, double v) { pad.offsetZ = v; });
    bindPadSpin(padWidthSpin_, [](scoliosis::BracePad& pad, double v) { pad.width = v; });
    bindPadSpin(padHeightSpin_, [](scoliosis::BracePad& pad, double v) { pad.height = v; });
    bindPadSpin(padDepthSpin_, [](scoliosis::BracePad& pad, double v) { pad.depth = v; });
    bindPadSpin(padTiltSpin_, [](scoliosis::BracePad& pad, double v) { pad.tilt = v; });
    // Reverse of the conversion in `refreshPadEditor`: 45 percent is stored as 0.45.
    bindPadSpin(padPlateauSpin_, [](scoliosis::BracePad& pad, double v) { pad.plateau = v / 100.0; });
    return content;
}

// Recreates the rows in the order of `design_.pads`, so a row number is a pad index. The blocker
// silences the row changes caused by clearing and refilling, which would otherwise look like
// picks.
void ScoliosisClinicalPanel::rebuildPadList()
{
    const QSignalBlocker block(padList_);
    padList_->clear();
    const QString suffix = ortivex::measure::unitSuffix();
    for (const scoliosis::BracePad& pad : design_.pads) {
        auto* item
            = new QListWidgetItem(QStringLiteral("● %1   %2 %4 · %3°")
                                      .arg(padDisplayName(pad), ortivex::measure::lengthValue(pad.depth, 1),
                                          QString::number(pad.angle, 'f', 0), suffix),
                padList_);
        // An item created with the list as its parent is already in it, so only its look remains
        // to be set.
        item->setForeground(QBrush(QColor(QLatin1String(padsKindInfo(pad.kind).listColour))));
        if (!pad.enabled) {
            QFont font = item->font();
            font.setStrikeOut(true);
            item->setFont(font);
        }
    }
    // Clearing the list dropped its current row, so it is put back if the selected pad still
    // exists.
    if (selectedPad_ >= 0 && selectedPad_ < padList_->count())
        padList_->setCurrentRow(selectedPad_);
}

void ScoliosisClinicalPanel::refreshPadEditor()
{
    if (selectedPad_ < 0 || selectedPad_ >= static_cast<int>(design_.pads.size())) {
        padEditor_->setEnabled(false);
        return;
    }
    // A selected pad is still not editable while the shell is busy.
    padEditor_->setEnabled(!shellBusy_);
    const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(selectedPad_)];
    padNameEdit_->setText(padDisplayName(pad));
    padKindCombo_->setCurrentIndex(static_cast<int>(pad.kind));
    padEnabledCheck_->setChecked(pad.enabled);
    padAngleSpin_->setValue(pad.angle);
    padOffsetSpin_->setValue(pad.offsetZ);
    padWidthSpin_->setValue(pad.width);
    padHeightSpin_->setValue(pad.height);
    padDepthSpin_->setValue(pad.depth);
    padTiltSpin_->setValue(pad.tilt);
    padPlateauSpin_->setValue(pad.plateau * 100.0);

    // Clamped like the kind, so an unknown anchor uses the last text.
    const auto anchor
        = std::min<std::size_t>(static_cast<std::size_t>(pad.anchor), std::size(kPadsAnchorKeys) - 1);
    const auto index = static_cast<std::size_t>(selectedPad_);
    // The heights are held apart from the pads and may be fewer; a pad without one shows 0.
    const double centreZ = index < padHeights_.size() ? padHeights_[index] : 0.0;
    const bool atLevel = pad.anchor == scoliosis::PadAnchor::VertebraLevel;
    // Everything is captured by value, because the text may be composed again after `pad` has gone
    // or changed.
    paneltexts::showComposed(padAnchorLabel_, [anchor, atLevel, level = pad.level, centreZ] {
        QString anchorText = Lang::tr(kPadsAnchorKeys[anchor]);
        // Only the vertebra level text has a placeholder to fill with the level name.
        if (atLevel)
            anchorText = anchorText.arg(levelName(level));
        return Lang::tr("scg_pad_anchor_info").arg(anchorText, ortivex::measure::lengthValue(centreZ, 0));
    });
}

void ScoliosisClinicalPanel::showPadSelection(int index)
{
    // An index outside the pad list becomes -1, which clears the list row and disables the editor.
    selectedPad_ = (index >= 0 && index < static_cast<int>(design_.pads.size())) ? index : -1;
    // The earlier value is restored rather than false, so a call made during a larger sync does
    // not end that sync too soon.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    padList_->setCurrentRow(selectedPad_);
    padMap_->setSelectedPad(selectedPad_);
    refreshPadEditor();
    syncing_ = wasSyncing;
}

// Refreshes only the parts asked for. Handlers leave the editor out when it is the source of the
// change, and the list out when only the editor has to follow.
void ScoliosisClinicalPanel::refreshPadWidgetsSyncing(bool list, bool editor)
{
    const bool wasSyncing = syncing_;
    syncing_ = true;
    if (list)
        rebuildPadList();
    if (editor)
        refreshPadEditor();
    syncing_ = wasSyncing;
}

// For picks made by the user in the list or on the map: the selection is moved first, so a
// listener already finds the new state.
void ScoliosisClinicalPanel::onPadPicked(int index)
{
    showPadSelection(index);
    Q_EMIT padSelectionChanged(index);
}

// For selections made from outside: the widgets follow, but no signal goes back to the caller.
void ScoliosisClinicalPanel::setSelectedPad(int index)
{
    showPadSelection(index);
}

void ScoliosisClinicalPanel::setMapData(std::shared_ptr<const scoliosis::BraceMapData> data)
{
    // Kept as well as passed on, because `addPadAt` needs the ASIS height from it. The maps all
    // share the one read-only object.
    mapData_ = std::move(data);
    for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
        if (map)
            map->setMapData(mapData_);
    }
}

// Leaves `syncing_` alone, so the caller has to set it for the editor's sake.
void ScoliosisClinicalPanel::refreshPadsPageWidgets()
{
    rebuildPadList();
    refreshPadEditor();
}

void ScoliosisClinicalPanel::editPadAt(
    int index, const std::function<void(scoliosis::BracePad&)>& edit, bool commit)
{
    // `edit` is captured by reference, so it has to be run before `applyDesignEdit` returns.
    applyDesignEdit(
        [index, &edit](scoliosis::BraceDesign& d) {
            // The index is checked against the design being edited; one out of range, such as -1
            // for no selection, changes no pad.
            if (index >= 0 && index < static_cast<int>(d.pads.size()))
                edit(d.pads[static_cast<std::size_t>(index)]);
        },
        commit);
}

void ScoliosisClinicalPanel::bindPadSpin(
    QDoubleSpinBox* spin, const std::function<void(scoliosis::BracePad&, double)>& apply)
{
    // `apply` is copied into the connection, which outlives this call. Each step is sent
    // uncommitted, and only the list is refreshed so that the box being typed in is not rewritten.
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, apply](double value) {
        if (syncing_ || selectedPad_ < 0)
            return;
        editPadAt(
            selectedPad_, [&apply, value](scoliosis::BracePad& pad) { apply(pad, value); }, false);
        refreshPadWidgetsSyncing(true, false);
    });
}

// Adds the pad at the end and selects it, reading the index from `design_` after the edit: with
// three pads before, the new one is index 3.
void ScoliosisClinicalPanel::appendPad(const scoliosis::BracePad& pad)
{
    applyDesignEdit([&pad](scoliosis::BraceDesign& d) { d.pads.push_back(pad); }, true);
    // A refused edit leaves the pads as they were: the last existing one is selected.
    showPadSelection(static_cast<int>(design_.pads.size()) - 1);
}

void ScoliosisClinicalPanel::addPad(scoliosis::PadKind kind)
{
    if (!hasDesign_) {
        setPageStatus(4, false, Lang::tr("scs_design_needs_analysis"));
        return;
    }
    // Keeps the level within 1 to 17 whatever the analysis holds; an apex level of 0 becomes 1.
    const int level = std::clamp(analysis_.mainThoracic.apexLevel, 1, 17);
    // Pressure behind the thoracic convexity; room diagonally opposite on the back.
    const double base = analysis_.mainThoracic.convexRight ? -45.0 : -135.0;
    // The mirror angle across the midline. For a right convexity the base is -45, and 180 + 45 =
    // 225 is the same direction as -135; for a left one, -135 gives 315, or -45.
    const double angle = padsPressesIn(static_cast<int>(kind)) ? base : scoliosis::wrapAngleDeg(180.0 - base);
    appendPad(scoliosis::makeCustomPad(kind, level, angle));
}

void ScoliosisClinicalPanel::addPadAt(double angleDeg, double zMm)
{
    if (!hasDesign_)
        return;
    // The new pad starts as a pressure pad; its anchor is replaced on the next line, so the height
    // comes from the click and not from a vertebra.
    scoliosis::BracePad pad = scoliosis::makeCustomPad(scoliosis::PadKind::Pressure, 1, angleDeg);
    pad.anchor = scoliosis::PadAnchor::AsisLevel;
    // The offset is counted from the ASIS height: a click at 250 with the ASIS at 100 stores 150.
    // Without map data the clicked height is used unchanged.
    pad.offsetZ = mapData_ ? zMm - mapData_->asisZ : zMm;
    appendPad(pad);
}

void ScoliosisClinicalPanel::mirrorSelectedPad()
{
    if (selectedPad_ < 0 || selectedPad_ >= static_cast<int>(design_.pads.size()))
        return;
    // A copy, not a reference: appending to the vector may move its elements.
    scoliosis::BracePad copy = design_.pads[static_cast<std::size_t>(selectedPad_)];
    // 180 minus the angle swaps left and right and keeps front and back, so -45 becomes -135. The
    // tilt changes sign for the same reason; name, kind, size and depth stay as they are.
    copy.angle = scoliosis::wrapAngleDeg(180.0 - copy.angle);
    copy.tilt = -copy.tilt;
    appendPad(copy);
}

void ScoliosisClinicalPanel::deleteSelectedPad()
{
    const int index = selectedPad_;
    if (index < 0 || index >= static_cast<int>(design_.pads.size()))
        return;
    applyDesignEdit([index](scoliosis::BraceDesign& d) { d.pads.erase(d.pads.begin() + index); }, true);
    // Selects the pad that moved into the gap, or the new last one. Of four pads, deleting index 1
    // selects 1 and deleting index 3 selects 2; deleting the only pad gives -1, no selection.
    showPadSelection(std::min(static_cast<int>(design_.pads.size()) - 1, index));
}

} // namespace scoliosis::ui

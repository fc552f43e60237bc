#include "ui/components/tools/HsdHoleTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kMinRadiusFloorMm = 0.1;
constexpr double kMinRadiusCeilingMm = 20.0;

QPushButton* makeHoleButton(const char* key, const char* icon, QWidget* parent)
{
    return makeToolPanelButton(Lang::tr(key), QString(), icon, "#3b82f6", parent);
}

} // namespace

HsdHoleTool::HsdHoleTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void HsdHoleTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    regionDrawButton_ = makeHoleButton("hsd_hole_region_draw", "edit", this);
    regionDrawButton_->setCheckable(true);
    regionDrawButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.region"));
    // The assembly page holds a second copy of this tool; the guided tour finds the
    // shown one by its object name (the first visible widget of the name).
    regionDrawButton_->setObjectName(QStringLiteral("tutorial.hsd.hole.region"));
    layout->addWidget(regionDrawButton_);

    regionBox_ = new QWidget(this);
    auto* regionLayout = new QVBoxLayout(regionBox_);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    regionLayout->setSpacing(6);
    regionFinishButton_ = makeHoleButton("hsd_hole_region_finish", "check", regionBox_);
    regionFinishButton_->setEnabled(false);
    regionList_ = new QListWidget(regionBox_);
    regionList_->setMaximumHeight(96);
    regionList_->setToolTip(Lang::tr("hsd_hole_region_list_tip"));
    auto* editRow = new QHBoxLayout;
    editRow->setContentsMargins(0, 0, 0, 0);
    regionEditButton_ = makeHoleButton("hsd_hole_region_edit", "edit", regionBox_);
    regionDeleteButton_ = makeHoleButton("hsd_hole_region_delete", "trash", regionBox_);
    regionEditButton_->setEnabled(false);
    regionDeleteButton_->setEnabled(false);
    editRow->addWidget(regionEditButton_);
    editRow->addWidget(regionDeleteButton_);
    regionLayout->addWidget(regionFinishButton_);
    regionLayout->addWidget(regionList_);
    regionLayout->addLayout(editRow);
    regionBox_->hide();
    layout->addWidget(regionBox_);

    generateButton_ = makeHoleButton("hsd_hole_generate", "eye", this);
    generateButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.generate"));
    generateButton_->setObjectName(QStringLiteral("tutorial.hsd.hole.generate"));
    applyButton_ = makeHoleButton("common_apply", "check", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.apply"));
    applyButton_->setObjectName(QStringLiteral("tutorial.hsd.hole.apply"));
    clearButton_ = makeHoleButton("common_clear", "trash", this);
    layout->addWidget(generateButton_);
    layout->addWidget(applyButton_);
    layout->addWidget(clearButton_);

    readyHint_ = Lang::tr("hsd_hole_status_ready");
    statusLabel_ = new QLabel(readyHint_, this);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    advancedBox_ = new QWidget(this);
    advancedToggle_ = makeAdvancedToggle(advancedBox_, this);
    layout->addWidget(advancedToggle_);
    setupParameterRows();
    advancedBox_->hide();
    layout->addWidget(advancedBox_);
    layout->addStretch();
}

void HsdHoleTool::setupParameterRows()
{
    auto* form = new QFormLayout(advancedBox_);
    form->setContentsMargins(0, 0, 0, 0);
    minRadiusBox_ = makeLengthSpinBox(kMinRadiusFloorMm, kMinRadiusCeilingMm, 0.1, 2, 1.0, advancedBox_);
    maxRadiusBox_ = makeLengthSpinBox(0.1, 30.0, 0.1, 2, 2.0, advancedBox_);
    falloffBox_ = makeLengthSpinBox(1.0, 300.0, 1.0, 1, 28.0, advancedBox_);
    bridgeGapBox_ = makeLengthSpinBox(0.1, 20.0, 0.1, 2, 2.0, advancedBox_);
    borderBox_ = makeLengthSpinBox(0.0, 50.0, 0.5, 1, 4.0, advancedBox_);
    // Tied from here on (see setupConnections): min radius <= max radius.
    minRadiusBox_->setMaximum(maxRadiusBox_->value());
    maxRadiusBox_->setMinimum(minRadiusBox_->value());

    shapeCombo_ = new QComboBox(advancedBox_);
    shapeCombo_->addItem(Lang::tr("hsd_hole_shape_circle"), 1);
    shapeCombo_->addItem(Lang::tr("hsd_hole_shape_square"), 4);
    shapeCombo_->addItem(Lang::tr("hsd_hole_shape_hexagon"), 6);
    patternCombo_ = new QComboBox(advancedBox_);
    patternCombo_->addItem(Lang::tr("hsd_hole_pattern_lattice"), 0);
    patternCombo_->addItem(Lang::tr("hsd_hole_pattern_spiral"), 1);

    form->addRow(Lang::tr("hsd_hole_min_radius"), minRadiusBox_);
    form->addRow(Lang::tr("hsd_hole_max_radius"), maxRadiusBox_);
    form->addRow(Lang::tr("hsd_hole_falloff"), falloffBox_);
    form->addRow(Lang::tr("hsd_hole_bridge_gap"), bridgeGapBox_);
    form->addRow(Lang::tr("hsd_hole_border"), borderBox_);
    form->addRow(Lang::tr("hsd_hole_shape"), shapeCombo_);
    form->addRow(Lang::tr("hsd_hole_pattern"), patternCombo_);
}

void HsdHoleTool::setupConnections()
{
    connect(regionDrawButton_, &QPushButton::toggled, this, [this](bool on) {
        regionDrawButton_->setText(Lang::tr(on ? "hsd_hole_region_drawing" : "hsd_hole_region_draw"));
        if (!on)
            regionFinishButton_->setEnabled(false);
        updateRegionBoxVisibility();
        Q_EMIT regionModeToggled(on);
    });
    connect(regionFinishButton_, &QPushButton::clicked, this, &HsdHoleTool::regionFinishRequested);
    connect(regionList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = regionList_->row(item);
        if (row >= 0)
            Q_EMIT regionEditRequested(row);
    });
    connect(regionList_, &QListWidget::currentRowChanged, this, [this](int row) {
        regionEditButton_->setEnabled(row >= 0);
        regionDeleteButton_->setEnabled(row >= 0);
    });
    connect(regionEditButton_, &QPushButton::clicked, this, &HsdHoleTool::emitEditForCurrentRow);
    connect(regionDeleteButton_, &QPushButton::clicked, this, [this] {
        const int row = regionList_->currentRow();
        if (row >= 0)
            Q_EMIT regionDeleteRequested(row);
    });

    // Each radius bounds the other; the min radius keeps its own 20 mm ceiling.
    connect(minRadiusBox_, &QDoubleSpinBox::valueChanged, maxRadiusBox_,
        [this](double minMm) { maxRadiusBox_->setMinimum(std::max(kMinRadiusFloorMm, minMm)); });
    connect(maxRadiusBox_, &QDoubleSpinBox::valueChanged, minRadiusBox_,
        [this](double maxMm) { minRadiusBox_->setMaximum(std::min(kMinRadiusCeilingMm, maxMm)); });

    connect(generateButton_, &QPushButton::clicked, this, [this] {
        Q_EMIT generateRequested(minRadiusBox_->value(), maxRadiusBox_->value(), falloffBox_->value(),
            bridgeGapBox_->value(), borderBox_->value(), shapeCombo_ ? shapeCombo_->currentData().toInt() : 1,
            patternCombo_ ? patternCombo_->currentData().toInt() : 0);
    });
    connect(applyButton_, &QPushButton::clicked, this, &HsdHoleTool::applyRequested);
    connect(clearButton_, &QPushButton::clicked, this, &HsdHoleTool::clearRequested);
}

void HsdHoleTool::emitEditForCurrentRow()
{
    const int row = regionList_->currentRow();
    if (row >= 0)
        Q_EMIT regionEditRequested(row);
}

void HsdHoleTool::updateRegionBoxVisibility()
{
    regionBox_->setVisible(regionList_->count() > 0 || regionDrawButton_->isChecked());
}

void HsdHoleTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}

void HsdHoleTool::setReadyHint(const QString& text)
{
    if (statusLabel_->text() == readyHint_)
        statusLabel_->setText(text);
    readyHint_ = text;
}

void HsdHoleTool::setBusy(bool busy)
{
    generateButton_->setEnabled(!busy);
    applyButton_->setEnabled(!busy);
    clearButton_->setEnabled(!busy);
}

void HsdHoleTool::setRegionLoopClosed(bool closed)
{
    regionFinishButton_->setEnabled(closed && regionDrawButton_->isChecked());
    statusLabel_->setText(Lang::tr(closed ? "hsd_hole_status_region_closed" : "hsd_hole_status_region_draw"));
}

void HsdHoleTool::setRegions(int count, int editingIndex)
{
    const int previousRow = regionList_->currentRow();
    regionList_->clear();
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("%1 %2").arg(Lang::tr("hsd_hole_region_item")).arg(i + 1);
        if (i == editingIndex)
            text += QStringLiteral(" — %1").arg(Lang::tr("hsd_hole_region_editing"));
        regionList_->addItem(text);
    }
    int row = -1;
    if (editingIndex >= 0 && editingIndex < count)
        row = editingIndex;
    else if (previousRow >= 0 && previousRow < count)
        row = previousRow;
    regionList_->setCurrentRow(row);
    regionEditButton_->setEnabled(row >= 0);
    regionDeleteButton_->setEnabled(row >= 0);
    updateRegionBoxVisibility();
}

void HsdHoleTool::applyHelmetDefaults()
{
    minRadiusBox_->setValue(0.7);
    maxRadiusBox_->setValue(1.7);
    // A maximum below 0.7 mm held the minimum down on the first pass.
    minRadiusBox_->setValue(0.7);
    falloffBox_->setValue(25.0);
    bridgeGapBox_->setValue(0.8);
    borderBox_->setValue(7.5);
    shapeCombo_->setCurrentIndex(shapeCombo_->findData(1));
    patternCombo_->setCurrentIndex(patternCombo_->findData(1));
}

/*
 * Builds a panel for a cut height and a lengthening amount and reports the user's edits as
 * signals. Slider and spin box hold the same height, and a change in one is written to the other.
 * While updating_ is true the change handlers emit nothing, which also keeps setHeightRange silent
 * towards listeners. The constructor creates the widgets before it connects them, so their start
 * values emit nothing.
 */
#include "ui/components/tools/LimbLengtheningTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LimbLengtheningTool::LimbLengtheningTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void LimbLengtheningTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    const QString cutTip = Lang::tr("ll_cut_height_tip");

    auto* cutHeader = makeSectionHeader("ll_cut_height", this);
    cutHeader->setToolTip(cutTip);
    layout->addWidget(cutHeader);
    auto* cutRow = new QHBoxLayout();
    cutSlider_ = new QSlider(Qt::Horizontal, this);
    cutSlider_->setRange(0, 1000);
    cutSlider_->setStyleSheet(sliderStyle(false));
    cutSlider_->setToolTip(cutTip);
    cutSpin_ = makeLengthSpinBox(0.0, 1000.0, 1.0, 1, 0.0, this);
    cutSpin_->setMinimumWidth(88);
    cutSpin_->setToolTip(cutTip);
    cutRow->addWidget(cutSlider_, 1);
    cutRow->addWidget(cutSpin_);
    layout->addLayout(cutRow);

    layout->addWidget(makeSectionHeader("ll_lengthening", this));
    gapSpin_ = makeLengthSpinBox(0.0, 100.0, 1.0, 1, 5.0, this);
    layout->addWidget(gapSpin_);

    displacementLabel_ = new QLabel(this);
    displacementLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    displacementLabel_->setWordWrap(true);
    layout->addWidget(displacementLabel_);
    // No handler is connected yet, so the text is written here, with the same 5.0 that gapSpin_
    // was given.
    showDisplacement(5.0);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);

    applyButton_ = makeToolPanelButton(Lang::tr("ll_apply"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.limb.applyButton"));
    layout->addWidget(applyButton_);
    resetButton_ = makeToolPanelButton(Lang::tr("ll_reset"), buttonStyle(false), "back", "#64748b", this);
    layout->addWidget(resetButton_);
    layout->addStretch(0);
}

void LimbLengtheningTool::setupConnections()
{
    // Slider positions are tenths, so 1234 becomes 123.4 mm. With updating_ raised, the spin box
    // handler returns at once; otherwise it would write back to the slider and emit the height a
    // second time.
    connect(cutSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        if (updating_)
            return;
        statusLabel_->hide();
        const double height = tenths / 10.0;
        updating_ = true;
        cutSpin_->setValue(height);
        updating_ = false;
        Q_EMIT cutHeightChanged(height);
    });
    connect(cutSpin_, &QDoubleSpinBox::valueChanged, this, [this](double height) {
        if (updating_)
            return;
        statusLabel_->hide();
        updating_ = true;
        // Rounding instead of a plain cast keeps a product just below a whole tenth from dropping
        // to the tenth beneath it. The signal carries the spin box value itself.
        cutSlider_->setValue(static_cast<int>(std::lround(height * 10.0)));
        updating_ = false;
        Q_EMIT cutHeightChanged(height);
    });
    connect(gapSpin_, &QDoubleSpinBox::valueChanged, this, [this](double gap) {
        // Comes before the guard, so the text also follows amounts set by code.
        showDisplacement(gap);
        if (updating_)
            return;
        statusLabel_->hide();
        Q_EMIT lengtheningChanged(gap);
    });
    connect(applyButton_, &QPushButton::clicked, this, &LimbLengtheningTool::applyRequested);
    connect(resetButton_, &QPushButton::clicked, this, &LimbLengtheningTool::resetRequested);
}

void LimbLengtheningTool::setHeightRange(double maxHeight, double cutHeight, double gap)
{
    // Must be raised before the ranges change: a smaller range moves the current value, for
    // example from 800 to a new top of 500, and that already fires valueChanged.
    updating_ = true;
    statusLabel_->hide();
    const int top = std::max(1, static_cast<int>(std::lround(maxHeight * 10.0)));
    cutSlider_->setRange(0, top);
    cutSpin_->setRange(0.0, maxHeight);
    // Values follow the ranges, since a value set first would be clamped to the old limits.
    cutSlider_->setValue(static_cast<int>(std::lround(cutHeight * 10.0)));
    cutSpin_->setValue(cutHeight);
    gapSpin_->setValue(gap);
    updating_ = false;
    // gapSpin_ signals nothing when the amount is unchanged, so the text is refreshed here in any
    // case.
    showDisplacement(gap);
}

// The line stays until the height or amount is edited or setHeightRange runs; those hide it again.
void LimbLengtheningTool::setStatus(const QString& text, bool warning)
{
    statusLabel_->setStyleSheet(
        calloutLabelStyle(false, warning ? QStringLiteral("warning") : QStringLiteral("info")));
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}

void LimbLengtheningTool::showDisplacement(double gapMm)
{
    paneltexts::showComposed(displacementLabel_,
        [=] { return Lang::tr("ll_displacement").arg(ortivex::measure::mmValue(gapMm)); });
}

/*
 * Carries the crop both ways between TrunkCropParams and four spin boxes: a suggestion fills them,
 * and a click on the button reads them back and emits the result. The arm cuts change form on the
 * way: the parameters hold signed x positions, left negative and right positive, while the boxes
 * hold plain distances. createTrunkCropBox has to run first, because the other two methods use its
 * widgets without a null check.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/DisplayCount.h"
#include "scene/Lang.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

// The trunk crop of page 1: the hip and neck cut heights and the two arm
// cuts of the aligned scan, filled with the crop a new user gets.

namespace scoliosis::ui {

namespace {

QDoubleSpinBox* cropSpinBox(QWidget* parent, double min, double max)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setDecimals(0);
    box->setSingleStep(5.0);
    box->setSuffix(QStringLiteral(" mm"));
    // Stays locked until setTrunkCropSuggestion is called with ready set.
    box->setEnabled(false);
    return box;
}

/// An arm cut at x shown as its distance from the midline; 0 is no cut.
double armCutDistance(double x)
{
    // x = -180 gives 180, while a value at or beyond kNoLateralCut on either side gives 0.
    return std::abs(x) >= kNoLateralCut ? 0.0 : std::abs(x);
}

} // namespace

QGroupBox* ScoliosisClinicalPanel::createTrunkCropBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_crop_box_title"), parent);
    box->setObjectName(QStringLiteral("scoliosisTrunkCrop"));
    auto* form = new QFormLayout(box);
    cropBottom_ = cropSpinBox(box, -2500.0, 2500.0);
    cropTop_ = cropSpinBox(box, -2500.0, 2500.0);
    cropLeft_ = cropSpinBox(box, 0.0, 1000.0);
    cropRight_ = cropSpinBox(box, 0.0, 1000.0);
    // Qt shows the special text at a box's minimum, so these ranges must start at 0 for "no cut"
    // to appear.
    for (QDoubleSpinBox* side : {cropLeft_, cropRight_})
        side->setSpecialValueText(Lang::tr("scg_crop_none"));
    form->addRow(Lang::tr("scg_crop_top"), cropTop_);
    form->addRow(Lang::tr("scg_crop_bottom"), cropBottom_);
    form->addRow(Lang::tr("scg_crop_left"), cropLeft_);
    form->addRow(Lang::tr("scg_crop_right"), cropRight_);
    cropButton_ = new QPushButton(Lang::tr("scg_crop_btn"), box);
    cropButton_->setObjectName(QStringLiteral("scoliosisTrunkCropButton"));
    cropButton_->setEnabled(false);
    cropButton_->setCursor(Qt::PointingHandCursor);
    cropButton_->setToolTip(Lang::tr("scg_crop_tip"));
    // The boxes are read at the click, so the user's own changes to the suggestion are included.
    connect(cropButton_, &QPushButton::clicked, this, [this] { Q_EMIT trunkCropRequested(trunkCropParams()); });
    form->addRow(cropButton_);
    cropStatusLabel_ = new QLabel(Lang::tr("scg_crop_waiting"), box);
    cropStatusLabel_->setWordWrap(true);
    form->addRow(cropStatusLabel_);
    return box;
}

void ScoliosisClinicalPanel::setTrunkCropSuggestion(
    bool ready, const scoliosis::TrunkCropParams& params, int armsFound)
{
    for (QDoubleSpinBox* field : {cropBottom_, cropTop_, cropLeft_, cropRight_}) {
        const QSignalBlocker block(field);
        field->setEnabled(ready);
    }
    cropButton_->setEnabled(ready);
    if (!ready) {
        for (QDoubleSpinBox* field : {cropBottom_, cropTop_, cropLeft_, cropRight_}) {
            const QSignalBlocker block(field);
            field->setValue(0.0);
        }
        cropStatusLabel_->setText(Lang::tr("scg_crop_waiting"));
        return;
    }
    // The blockers last until the method returns. setValue rounds to whole millimetres, so 123.6
    // is later read back as 124.
    const QSignalBlocker blockBottom(cropBottom_), blockTop(cropTop_), blockLeft(cropLeft_),
        blockRight(cropRight_);
    cropBottom_->setValue(params.bottomZ);
    cropTop_->setValue(params.topZ);
    cropLeft_->setValue(armCutDistance(params.leftX));
    cropRight_->setValue(armCutDistance(params.rightX));
    cropStatusLabel_->setText(armsFound > 0
            ? Lang::tr("scg_crop_arms").arg(ortivex::measure::count(armsFound))
            : Lang::tr("scg_crop_no_arms"));
}

scoliosis::TrunkCropParams ScoliosisClinicalPanel::trunkCropParams() const
{
    scoliosis::TrunkCropParams params;
    params.bottomZ = cropBottom_->value();
    params.topZ = cropTop_->value();
    // Restores the sign and the no-cut value: 150 on the left becomes -150, and 0 becomes
    // -kNoLateralCut.
    params.leftX = cropLeft_->value() > 0.0 ? -cropLeft_->value() : -kNoLateralCut;
    params.rightX = cropRight_->value() > 0.0 ? cropRight_->value() : kNoLateralCut;
    return params;
}

} // namespace scoliosis::ui

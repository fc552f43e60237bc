#include "ui/components/tools/HeadSlicerTool.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

HeadSlicerTool::HeadSlicerTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    busyLabel_ = new QLabel(this);
    busyLabel_->setObjectName(QStringLiteral("headSlicerBusyLabel"));
    busyLabel_->hide();
    layout->addWidget(busyLabel_);
    layout->addStretch(1);
}

int HeadSlicerTool::rowIndex(double z) const
{
    for (int i = 0; i < rows_.size(); ++i) {
        if (std::abs(rows_[i].z - z) < 1e-4)
            return i;
    }
    return -1;
}

void HeadSlicerTool::addSliceRow(double z)
{
    rows_.append(SliceRow {z, false, {}});
}

void HeadSlicerTool::removeSliceRow(double z)
{
    const int i = rowIndex(z);
    if (i >= 0)
        rows_.removeAt(i);
}

void HeadSlicerTool::updateSliceRow(double z, double ap, double ml, double diagonal1, double diagonal2,
    double rmin, double rmax, double perimeter)
{
    const int i = rowIndex(z);
    if (i < 0)
        return;
    rows_[i].filled = true;
    rows_[i].values = {ap, ml, diagonal1, diagonal2, rmin, rmax, perimeter};
}

void HeadSlicerTool::resetSlices()
{
    rows_.clear();
    volumes_ = Volumes {};
    focusedZ_ = -1.0;
}

QList<double> HeadSlicerTool::sliceHeights() const
{
    QList<double> heights;
    for (const SliceRow& row : rows_)
        heights.append(row.z);
    return heights;
}

void HeadSlicerTool::setVolumes(const QList<double>& heights, const QList<double>& volumes,
    const QList<double>& q1, const QList<double>& q2, const QList<double>& q3, const QList<double>& q4)
{
    volumes_ = Volumes {heights, volumes, q1, q2, q3, q4};
}

void HeadSlicerTool::setFocusedZ(double z)
{
    if (std::abs(z - focusedZ_) <= 1e-4)
        return;
    focusedZ_ = z;
    emit focusedZChanged(z);
}

void HeadSlicerTool::setBusyText(const QString& text)
{
    busyText_ = text;
    busyLabel_->setText(QStringLiteral("\u231B ") + text);
    busyLabel_->setVisible(!text.isEmpty());
}

void HeadSlicerTool::setCoordinateAxesChecked(bool checked)
{
    coordinateAxesChecked_ = checked;
}

// The paint steps of the brace map, back to front. Painting reads the
// prepared background image and the design copy only; nothing here rebuilds
// the image, so a repaint per pointer move during a drag stays cheap.

#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisPaintHelpers.h"

#include "scene/Lang.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace scoliosis::ui {

namespace {

const QColor kTrimColour(0xfa, 0xcc, 0x15);

QColor backgroundColour(bool dark)
{
    return dark ? QColor(0x0f, 0x17, 0x2a) : QColor(0xff, 0xff, 0xff);
}

QColor strongColour(bool dark)
{
    return dark ? QColor(0xe2, 0xe8, 0xf0) : QColor(0x0f, 0x17, 0x2a);
}

QColor mutedColour(bool dark)
{
    return dark ? QColor(0x94, 0xa3, 0xb8) : QColor(0x64, 0x74, 0x8b);
}

QColor padColour(const scoliosis::BracePad& pad)
{
    if (!pad.enabled)
        return QColor(0x94, 0xa3, 0xb8);
    switch (pad.kind) {
    case scoliosis::PadKind::Pressure:
        return QColor(0xdc, 0x3c, 0x32);
    case scoliosis::PadKind::Counter:
        return QColor(0xec, 0x8c, 0x28);
    case scoliosis::PadKind::Expansion:
        return QColor(0x28, 0x6e, 0xdc);
    case scoliosis::PadKind::Relief:
        return QColor(0x5a, 0xb4, 0xe6);
    }
    return QColor(0xc8, 0xc8, 0xc8);
}

QPen mapPen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

void ScoliosisBraceMapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), backgroundColour(dark_));
    if (!hasValidData()) {
        p.setPen(mutedColour(dark_));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, Lang::tr("scm_map_empty"));
        return;
    }
    const QRectF plot = plotRect();
    if (!background_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(plot, background_);
    }
    paintTrimLines(p);
    paintOpening(p);
    paintLevels(p);
    paintAsisAndSpine(p);
    paintEmboss(p);
    paintPads(p);
    if (mode_ == Trim)
        paintTrimHandles(p);
    paintLabels(p);
    p.setPen(mapPen(mutedColour(dark_), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

void ScoliosisBraceMapWidget::paintTrimLines(QPainter& p) const
{
    const QRectF plot = plotRect();
    QPolygonF upper, lower;
    for (int k = 0; k <= 180; ++k) {
        const double theta = -180.0 + 2.0 * k;
        upper << mapToPixel(theta, trimLineAt(theta, true));
        lower << mapToPixel(theta, trimLineAt(theta, false));
    }
    QPainterPath above;
    above.moveTo(plot.topLeft());
    above.lineTo(upper.first().x(), plot.top());
    for (const QPointF& point : upper)
        above.lineTo(point);
    above.lineTo(upper.last().x(), plot.top());
    above.closeSubpath();
    QPainterPath below;
    below.moveTo(lower.first().x(), plot.bottom());
    for (const QPointF& point : lower)
        below.lineTo(point);
    below.lineTo(lower.last().x(), plot.bottom());
    below.closeSubpath();

    p.save();
    p.setClipRect(plot);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawPath(above);
    p.drawPath(below);
    p.restore();

    p.setPen(mapPen(kTrimColour, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(upper);
    p.drawPolyline(lower);
}

void ScoliosisBraceMapWidget::paintOpening(QPainter& p) const
{
    if (design_.opening.type == scoliosis::OpeningType::None)
        return;
    const QRectF plot = plotRect();
    const double centre = wrapAngle(scoliosis::openingCenterAngle(design_.opening) + 90.0);
    const double half = std::max(0.6, design_.opening.gap / 2.0 / meanRadius() * kRadToDeg);
    const double top = mapToPixel(0.0, zMax()).y(), bottom = mapToPixel(0.0, zMin()).y();
    for (const double shift : {-360.0, 0.0, 360.0}) {
        const double left = mapToPixel(centre + shift - half, 0.0).x();
        const double right = mapToPixel(centre + shift + half, 0.0).x();
        const QRectF band
            = QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())).intersected(plot);
        if (band.width() <= 0.0)
            continue;
        p.fillRect(band, QBrush(QColor(250, 250, 250, 170), Qt::BDiagPattern));
        p.setPen(mapPen(QColor(0xf8, 0xfa, 0xfc), 1.2, Qt::DashLine));
        p.drawLine(QPointF(band.center().x(), top), QPointF(band.center().x(), bottom));
    }
    const double h = plot.height();
    p.setPen(mapPen(QColor(0x1e, 0x29, 0x3b), 3.0));
    for (const double z : strapLevels_) {
        const double offset
            = (design_.opening.gap / 2.0 + design_.straps.edgeDistance) / radiusAt(z) * kRadToDeg;
        const double halfLength = design_.straps.slotLength / 2.0 / span() * h;
        for (const double theta : {wrapAngle(centre - offset), wrapAngle(centre + offset)}) {
            const QPointF at = mapToPixel(theta, z);
            p.drawLine(QPointF(at.x(), at.y() - halfLength), QPointF(at.x(), at.y() + halfLength));
        }
    }
}

void ScoliosisBraceMapWidget::paintLevels(QPainter& p) const
{
    const QRectF plot = plotRect();
    p.setFont(sizedFont(font(), 7.0));
    for (int n = 1; n <= 17; ++n) {
        const double z = mapData_->levelZ[static_cast<std::size_t>(n)];
        if (!(z >= zMin() && z <= zMax()))
            continue;
        const bool apex = n == mapData_->mainThoracicApex || n == mapData_->thoracolumbarApex;
        const QColor colour = apex ? kTrimColour : mutedColour(dark_);
        const double y = mapToPixel(0.0, z).y();
        p.setPen(mapPen(colour, 1.0));
        p.drawLine(QPointF(30.0, y), QPointF(34.0, y));
        if (apex || n == 13 || n % 2 == 0)
            p.drawText(QRectF(0.0, y - 6.0, 28.0, 12.0), Qt::AlignRight | Qt::AlignVCenter,
                scoliosis::vertebraLabelText(n));
        if (apex) {
            p.setPen(mapPen(withAlpha(kTrimColour, 140), 1.0, Qt::DashLine));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
}

void ScoliosisBraceMapWidget::paintAsisAndSpine(QPainter& p) const
{
    const QRectF plot = plotRect();
    p.setPen(mapPen(QColor(255, 255, 255, 150), 1.0, Qt::DashDotLine));
    const double spineX = plot.left() + plot.width() / 2.0;
    p.drawLine(QPointF(spineX, plot.top()), QPointF(spineX, plot.bottom()));

    const double asis = mapData_->asisZ;
    if (!(zMin() < asis && asis < zMax()))
        return;
    const double y = mapToPixel(0.0, asis).y();
    p.setPen(mapPen(QColor(0xa7, 0x8b, 0xfa, 200), 1.0, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(QColor(0xc4, 0xb5, 0xfd));
    p.setFont(sizedFont(font(), 7.0));
    p.drawText(QPointF(plot.left() + plot.width() / 180.0 + 2.0, y - 3.0), QStringLiteral("ASIS"));
}

void ScoliosisBraceMapWidget::paintEmboss(QPainter& p) const
{
    const scoliosis::BraceEmboss& emboss = design_.emboss;
    if (!emboss.enabled || emboss.text.empty())
        return;
    const QString text = QString::fromStdString(emboss.text);
    const double z = mapData_->asisZ + emboss.offsetZ;
    const double half = 0.36 * text.size() * emboss.letterHeight / radiusAt(z) * kRadToDeg;
    const double centre = wrapAngle(emboss.angle + 90.0);
    const QRectF area(mapToPixel(centre - half, z + emboss.letterHeight / 2.0),
        mapToPixel(centre + half, z - emboss.letterHeight / 2.0));
    const QColor green(0x10, 0xb9, 0x81);
    p.setPen(mapPen(green, mode_ == Features ? 2.0 : 1.0));
    p.setBrush(withAlpha(green, 50));
    p.drawRect(area);
    p.setPen(strongColour(dark_));
    p.drawText(area, Qt::AlignCenter, text);
}

void ScoliosisBraceMapWidget::paintPads(QPainter& p) const
{
    const QRectF plot = plotRect();
    const double w = plot.width();
    for (int i = 0; i < static_cast<int>(design_.pads.size()); ++i) {
        if (!padDrawn(i))
            continue;
        const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(i)];
        const QColor colour = padColour(pad);
        const bool selected = i == selectedPad_;
        const int alpha = mode_ != Pads ? 35 : selected ? 95 : 55;
        const double penWidth = selected ? 2.6 : i == hoverPad_ ? 2.0 : 1.4;
        const QPolygonF outline = padOutline(i, 48);
        p.save();
        p.setClipRect(plot);
        p.setPen(mapPen(colour, penWidth, pad.enabled ? Qt::SolidLine : Qt::DashLine));
        p.setBrush(withAlpha(colour, alpha));
        for (const double shift : {-w, 0.0, w}) {
            const QPolygonF copy = outline.translated(shift, 0.0);
            if (copy.boundingRect().intersects(plot))
                p.drawPolygon(copy, Qt::OddEvenFill);
        }
        p.restore();
        if (mode_ == Pads && selected) {
            QColor opaque = colour;
            opaque.setAlpha(255);
            p.setPen(mapPen(strongColour(dark_), 1.2));
            p.setBrush(opaque);
            const QPointF handle = padHandlePoint(i);
            p.drawRect(QRectF(handle.x() - 4.0, handle.y() - 4.0, 8.0, 8.0));
            const QPointF centre
                = mapToPixel(wrapAngle(pad.angle + 90.0), padHeights_[static_cast<std::size_t>(i)]);
            p.drawEllipse(centre, 3.0, 3.0);
        }
    }
}

void ScoliosisBraceMapWidget::paintTrimHandles(QPainter& p) const
{
    p.setPen(mapPen(QColor(0x0f, 0x17, 0x2a), 1.2));
    for (int i = 0; i < kTrimSectorCount; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const double theta = sectorDisplayAngle(i);
        for (const bool upper : {true, false}) {
            const double offset = upper ? design_.trim.upperOffsets[s] : design_.trim.lowerOffsets[s];
            p.setBrush(std::abs(offset) > 0.5 ? kTrimColour : QColor(0xfe, 0xf9, 0xc3));
            const QPointF at = mapToPixel(theta, trimHeight(i, upper));
            p.drawRect(QRectF(at.x() - 5.0, at.y() - 5.0, 10.0, 10.0));
        }
    }
}

void ScoliosisBraceMapWidget::paintLabels(QPainter& p) const
{
    const QRectF plot = plotRect();
    const double w = plot.width();
    p.setPen(mutedColour(dark_));
    p.setFont(sizedFont(font(), 7.5, true));
    const QString front = Lang::tr("scm_dir_front");
    p.drawText(QRectF(plot.left(), 2.0, 60.0, 16.0), Qt::AlignLeft | Qt::AlignVCenter, front);
    const std::array<std::pair<double, const char*>, 3> middle {
        {{0.25, "scm_dir_left"}, {0.5, "scm_dir_back"}, {0.75, "scm_dir_right"}}};
    for (const auto& [fraction, key] : middle)
        p.drawText(
            QRectF(plot.left() + fraction * w - 40.0, 2.0, 80.0, 16.0), Qt::AlignCenter, Lang::tr(key));
    p.drawText(QRectF(plot.left() + w - 60.0, 2.0, 60.0, 16.0), Qt::AlignRight | Qt::AlignVCenter, front);

    p.setFont(sizedFont(font(), 7.0));
    const bool hovering = hoverPos_.x() >= 0.0 && plot.contains(hoverPos_);
    const QString line = hovering ? hoverReadout(hoverPos_)
        : backgroundMode_ == 0    ? Lang::tr("scm_map_legend_deviation")
                                  : Lang::tr("scm_map_legend_anatomy");
    p.drawText(QRectF(plot.left(), plot.bottom() + 2.0, w, 17.0), Qt::AlignLeft | Qt::AlignVCenter, line);
}

} // namespace scoliosis::ui

#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/TrimHeights.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace scoliosis::ui {

namespace {

constexpr double kLeft = 34.0;
constexpr double kTop = 20.0;
constexpr double kRight = 8.0;
constexpr double kBottom = 20.0;
constexpr double kDefaultRadius = 120.0;
constexpr double kDefaultZMax = 400.0;
constexpr double kMinPadSize = 20.0;
constexpr double kMaxPadSize = 300.0;
constexpr double kMaxTrimOffset = 120.0;
constexpr double kHandleReach = 7.0;
constexpr double kTrimHandleReach = 8.0;

/// Design angles of the trim sectors 0-7.
constexpr std::array<double, kTrimSectorCount> kSectorAngles {
    0.0, 45.0, 90.0, 135.0, 180.0, -135.0, -90.0, -45.0};

QColor mix(const QColor& from, const QColor& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(
        channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QRgb deviationColour(float v)
{
    if (std::isnan(v))
        return qRgb(0x78, 0x78, 0x80);
    const double t = std::clamp(v / 15.0, -1.0, 1.0);
    const QColor contact(0xdb, 0xde, 0xe3);
    return (t < 0.0 ? mix(contact, QColor(0xd1, 0x36, 0x30), -t) : mix(contact, QColor(0x2e, 0x73, 0xe0), t))
        .rgb();
}

QRgb anatomyColour(float v)
{
    if (std::isnan(v))
        return qRgb(0x5a, 0x5a, 0x60);
    return mix(QColor(0x36, 0x3c, 0x4a), QColor(0xee, 0xe4, 0xd2), (v + 20.0) / 40.0).rgb();
}

/// The left button as the press or release carries it.
bool leftButton(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton;
}

} // namespace

bool surfaceMapUsable(const scoliosis::SurfaceMap& grid)
{
    if (grid.columns <= 0 || grid.rows <= 0)
        return false;
    const auto cells
        = static_cast<unsigned long long>(grid.columns) * static_cast<unsigned long long>(grid.rows);
    return grid.values.size() >= cells;
}

ScoliosisBraceMapWidget::ScoliosisBraceMapWidget(Mode mode, QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const char* tip = mode == Pads ? "scm_map_tip_pads"
        : mode == Trim             ? "scm_map_tip_trim"
                                   : "scm_map_tip_features";
    setToolTip(Lang::tr(tip));
}

// ---- setters ----

void ScoliosisBraceMapWidget::setMapData(std::shared_ptr<const scoliosis::BraceMapData> data)
{
    mapData_ = std::move(data);
    rebuildBackground();
    updateGeometry();
    update();
}

void ScoliosisBraceMapWidget::setDesign(const scoliosis::BraceDesign& design,
    const std::vector<double>& padHeights, const std::vector<double>& strapLevels)
{
    design_ = design;
    padHeights_ = padHeights;
    strapLevels_ = strapLevels;
    if (selectedPad_ >= static_cast<int>(design_.pads.size()))
        selectedPad_ = -1;
    update();
}

void ScoliosisBraceMapWidget::setSelectedPad(int index)
{
    selectedPad_ = index < 0 || index >= static_cast<int>(design_.pads.size()) ? -1 : index;
    update();
}

void ScoliosisBraceMapWidget::setBackgroundMode(int mode)
{
    if (mode == backgroundMode_)
        return;
    backgroundMode_ = mode;
    rebuildBackground();
    update();
}

void ScoliosisBraceMapWidget::setDarkMode(bool dark)
{
    dark_ = dark;
    update();
}

// ---- geometry ----

double ScoliosisBraceMapWidget::wrapAngle(double degrees)
{
    return scoliosis::wrapAngleDeg(degrees);
}

double ScoliosisBraceMapWidget::sectorDisplayAngle(int sector)
{
    return wrapAngle(
        kSectorAngles[static_cast<std::size_t>(std::clamp(sector, 0, kTrimSectorCount - 1))] + 90.0);
}

bool ScoliosisBraceMapWidget::hasValidData() const
{
    return mapData_ && mapData_->valid;
}

QRectF ScoliosisBraceMapWidget::plotRect() const
{
    return QRectF(
        kLeft, kTop, std::max(width() - kLeft - kRight, 10.0), std::max(height() - kTop - kBottom, 10.0));
}

double ScoliosisBraceMapWidget::zMin() const
{
    return hasValidData() ? mapData_->deviation.zStart : 0.0;
}

double ScoliosisBraceMapWidget::zMax() const
{
    // The span is at least 1e-6 mm, so no division by it fails.
    const double top = hasValidData() ? mapData_->deviation.zEnd : kDefaultZMax;
    return std::max(top, zMin() + 1e-6);
}

QPointF ScoliosisBraceMapWidget::mapToPixel(double theta, double z) const
{
    const QRectF r = plotRect();
    return {kLeft + (theta + 180.0) / 360.0 * r.width(), kTop + r.height() * (1.0 - (z - zMin()) / span())};
}

QPointF ScoliosisBraceMapWidget::pixelToMap(const QPointF& pixel) const
{
    const QRectF r = plotRect();
    return {(pixel.x() - kLeft) / r.width() * 360.0 - 180.0,
        zMin() + span() * (kTop + r.height() - pixel.y()) / r.height()};
}

double ScoliosisBraceMapWidget::meanRadius() const
{
    // Invalid map data sizes and scales the map like no data at all.
    if (!hasValidData() || mapData_->rowRadius.empty())
        return kDefaultRadius;
    const auto& radii = mapData_->rowRadius;
    return std::accumulate(radii.begin(), radii.end(), 0.0) / static_cast<double>(radii.size());
}

double ScoliosisBraceMapWidget::radiusAt(double z) const
{
    if (!hasValidData() || mapData_->rowRadius.empty())
        return kDefaultRadius;
    const int rows = mapData_->deviation.rows;
    if (rows <= 0)
        return meanRadius();
    const auto& radii = mapData_->rowRadius;
    const double step = std::max(span() / rows, 1e-6);
    const double row = std::clamp((z - zMin()) / step, -1.0, static_cast<double>(radii.size()));
    return radii[std::clamp(static_cast<int>(row), 0, static_cast<int>(radii.size()) - 1)];
}

int ScoliosisBraceMapWidget::heightForWidth(int width) const
{
    const double circumference = std::max(2.0 * std::numbers::pi * meanRadius(), 1.0);
    const double h = std::max(width - kLeft - kRight, 100.0) * span() / circumference + kTop + kBottom;
    return std::clamp(static_cast<int>(std::min(h, 1e6)), 260, 900);
}

QSize ScoliosisBraceMapWidget::sizeHint() const
{
    return {420, 460};
}

QSize ScoliosisBraceMapWidget::minimumSizeHint() const
{
    return {300, 280};
}

// ---- pads and trim points ----

bool ScoliosisBraceMapWidget::padDrawn(int index) const
{
    return index >= 0 && index < static_cast<int>(design_.pads.size())
        && index < static_cast<int>(padHeights_.size());
}

QPointF ScoliosisBraceMapWidget::padPoint(int index, double u, double v) const
{
    const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(index)];
    const double zp = padHeights_[static_cast<std::size_t>(index)];
    const double r = radiusAt(zp);
    const double t = pad.tilt / kRadToDeg;
    const double theta = wrapAngle(pad.angle + 90.0) + (u * std::cos(t) - v * std::sin(t)) / r * kRadToDeg;
    return mapToPixel(theta, zp + u * std::sin(t) + v * std::cos(t));
}

QPolygonF ScoliosisBraceMapWidget::padOutline(int index, int points) const
{
    QPolygonF outline;
    if (!padDrawn(index) || points < 3)
        return outline;
    const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(index)];
    outline.reserve(points);
    for (int k = 0; k < points; ++k) {
        const double a = k * 2.0 * std::numbers::pi / points;
        outline << padPoint(index, pad.width / 2.0 * std::cos(a), pad.height / 2.0 * std::sin(a));
    }
    return outline;
}

QPointF ScoliosisBraceMapWidget::padHandlePoint(int index) const
{
    if (!padDrawn(index))
        return {-1.0, -1.0};
    const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(index)];
    return padPoint(index, pad.width / 2.0, pad.height / 2.0);
}

int ScoliosisBraceMapWidget::hitTestPad(const QPointF& pixel) const
{
    const double w = plotRect().width();
    int best = -1;
    double bestArea = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(design_.pads.size()); ++i) {
        if (!padDrawn(i))
            continue;
        const QPolygonF outline = padOutline(i, 32);
        const std::array<double, 3> shifts {-w, 0.0, w};
        const bool hit = std::any_of(shifts.begin(), shifts.end(), [&](double shift) {
            return outline.translated(shift, 0.0).containsPoint(pixel, Qt::OddEvenFill);
        });
        const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(i)];
        const double area = pad.width * pad.height;
        if (hit && area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool ScoliosisBraceMapWidget::nearPadHandle(const QPointF& pixel, int index) const
{
    if (!padDrawn(index))
        return false;
    const QPointF handle = padHandlePoint(index);
    return std::abs(pixel.x() - handle.x()) <= kHandleReach
        && std::abs(pixel.y() - handle.y()) <= kHandleReach;
}

double ScoliosisBraceMapWidget::trimHeight(int sector, bool upper) const
{
    const auto s = static_cast<std::size_t>(sector);
    if (!mapData_)
        return 0.0;
    return upper ? mapData_->trim.upper[s] + design_.trim.upperOffsets[s]
                 : mapData_->trim.lower[s] + design_.trim.lowerOffsets[s];
}

double ScoliosisBraceMapWidget::trimLineAt(double theta, bool upper) const
{
    std::array<double, kTrimSectorCount> values {};
    for (int i = 0; i < kTrimSectorCount; ++i)
        values[static_cast<std::size_t>(i)] = trimHeight(i, upper);
    return scoliosis::catmullRomOctants(values.data(), wrapAngle(theta - 90.0));
}

int ScoliosisBraceMapWidget::hitTrimHandle(const QPointF& pixel, bool* upper) const
{
    for (int i = 0; i < kTrimSectorCount; ++i) {
        for (const bool up : {true, false}) {
            const QPointF handle = mapToPixel(sectorDisplayAngle(i), trimHeight(i, up));
            if (std::abs(pixel.x() - handle.x()) <= kTrimHandleReach
                && std::abs(pixel.y() - handle.y()) <= kTrimHandleReach) {
                if (upper)
                    *upper = up;
                return i;
            }
        }
    }
    return -1;
}

QString ScoliosisBraceMapWidget::hoverReadout(const QPointF& pixel) const
{
    const QPointF map = pixelToMap(pixel);
    const double theta = map.x(), z = map.y();
    int level = 0;
    if (mapData_) {
        double nearest = std::numeric_limits<double>::infinity();
        for (int n = 0; n < static_cast<int>(mapData_->levelZ.size()); ++n) {
            const double d = std::abs(mapData_->levelZ[static_cast<std::size_t>(n)] - z);
            if (d < nearest) {
                nearest = d;
                level = n;
            }
        }
    }
    // A grid that lacks columns, rows or values reads as no data, never past its end.
    float value = std::numeric_limits<float>::quiet_NaN();
    if (mapData_ && surfaceMapUsable(mapData_->deviation)) {
        const scoliosis::SurfaceMap& grid = mapData_->deviation;
        const double columnPos = grid.columns * (wrapAngle(theta - 90.0) + 180.0) / 360.0;
        const double rowPos = (z - zMin()) / std::max(span() / grid.rows, 1e-6);
        const int column = std::clamp(
            static_cast<int>(std::clamp(columnPos, -1.0, 1.0 * grid.columns)), 0, grid.columns - 1);
        const int row
            = std::clamp(static_cast<int>(std::clamp(rowPos, -1.0, 1.0 * grid.rows)), 0, grid.rows - 1);
        value = grid.values[static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns)
            + static_cast<std::size_t>(column)];
    }
    const QString valueText
        = std::isnan(value) ? QStringLiteral("—") : ortivex::measure::lengthValue(value, 1);
    return Lang::tr("scm_map_hover")
        .arg(
            scoliosis::vertebraLabelText(level), QString::number(wrapAngle(theta - 90.0), 'f', 0), valueText);
}

void ScoliosisBraceMapWidget::rebuildBackground()
{
    background_ = QImage();
    if (!hasValidData())
        return;
    const scoliosis::SurfaceMap& grid = backgroundMode_ == 0 ? mapData_->deviation : mapData_->anatomy;
    if (!surfaceMapUsable(grid))
        return;
    const int cols = grid.columns, rows = grid.rows;
    QImage image(cols, rows, QImage::Format_RGB32);
    if (image.isNull())
        return;
    std::vector<int> source(static_cast<std::size_t>(cols));
    for (int i = 0; i < cols; ++i) {
        const double theta = (i + 0.5) * 360.0 / cols - 180.0;
        source[static_cast<std::size_t>(i)]
            = std::clamp(static_cast<int>((wrapAngle(theta - 90.0) + 180.0) / 360.0 * cols), 0, cols - 1);
    }
    for (int k = 0; k < rows; ++k) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(k));
        const float* row
            = grid.values.data() + static_cast<std::size_t>(rows - 1 - k) * static_cast<std::size_t>(cols);
        for (int i = 0; i < cols; ++i) {
            const float v = row[source[static_cast<std::size_t>(i)]];
            line[i] = backgroundMode_ == 0 ? deviationColour(v) : anatomyColour(v);
        }
    }
    background_ = std::move(image);
}

// ---- mouse ----

void ScoliosisBraceMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (!leftButton(event) || !hasValidData()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPointF pos = event->position();
    const QPointF map = pixelToMap(pos);
    pressAngle_ = map.x();
    pressZ_ = map.y();
    if (mode_ == Trim) {
        bool upper = false;
        const int sector = hitTrimHandle(pos, &upper);
        if (sector >= 0) {
            dragMode_ = TrimPoint;
            dragIndex_ = sector;
            dragUpper_ = upper;
            const auto s = static_cast<std::size_t>(sector);
            pressTrimOffset_ = upper ? design_.trim.upperOffsets[s] : design_.trim.lowerOffsets[s];
        }
    } else if (mode_ == Pads) {
        pressPads(pos);
    }
}

void ScoliosisBraceMapWidget::pressPads(const QPointF& pos)
{
    if (selectedPad_ >= 0 && nearPadHandle(pos, selectedPad_)) {
        dragMode_ = ResizePad;
        dragIndex_ = selectedPad_;
        pressPad_ = design_.pads[static_cast<std::size_t>(selectedPad_)];
        return;
    }
    const int hit = hitTestPad(pos);
    if (hit != selectedPad_) {
        selectedPad_ = hit;
        Q_EMIT padSelected(hit);
        update();
    }
    if (hit >= 0) {
        dragMode_ = MovePad;
        dragIndex_ = hit;
        pressPad_ = design_.pads[static_cast<std::size_t>(hit)];
        pressPadZ_ = padHeights_[static_cast<std::size_t>(hit)];
    }
}

void ScoliosisBraceMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    hoverPos_ = pos;
    if (dragMode_ == None)
        updateHoverCursor(pos);
    else
        dragTo(pos);
    update();
}

void ScoliosisBraceMapWidget::updateHoverCursor(const QPointF& pos)
{
    if (mode_ == Pads) {
        hoverPad_ = hitTestPad(pos);
        if (selectedPad_ >= 0 && nearPadHandle(pos, selectedPad_))
            setCursor(Qt::SizeFDiagCursor);
        else if (hoverPad_ >= 0)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        return;
    }
    hoverPad_ = -1;
    bool upper = false;
    if (mode_ == Trim && hitTrimHandle(pos, &upper) >= 0)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void ScoliosisBraceMapWidget::dragTo(const QPointF& pos)
{
    const QPointF map = pixelToMap(pos);
    const double theta = map.x(), z = map.y();
    // A setDesign during the drag may have removed the dragged pad: then the drag only waits for its release.
    const bool padExists = dragIndex_ >= 0 && dragIndex_ < static_cast<int>(design_.pads.size());
    if (dragMode_ == MovePad && padExists) {
        scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(dragIndex_)];
        pad.angle = wrapAngle(theta - pressAngle_ + pressPad_.angle);
        pad.offsetZ = pressPad_.offsetZ + (z - pressZ_);
        if (dragIndex_ < static_cast<int>(padHeights_.size()))
            padHeights_[static_cast<std::size_t>(dragIndex_)] = pressPadZ_ + (z - pressZ_);
        Q_EMIT padMoved(dragIndex_, pad.angle, pad.offsetZ, false);
    } else if (dragMode_ == ResizePad && padExists && padDrawn(dragIndex_)) {
        scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(dragIndex_)];
        const double zp = padHeights_[static_cast<std::size_t>(dragIndex_)];
        const double du = wrapAngle(theta - wrapAngle(pad.angle + 90.0)) / kRadToDeg * radiusAt(zp);
        const double dv = z - zp;
        const double t = pad.tilt / kRadToDeg;
        const double u = std::cos(t) * du + std::sin(t) * dv;
        const double v = -std::sin(t) * du + std::cos(t) * dv;
        pad.width = std::clamp(2.0 * std::abs(u), kMinPadSize, kMaxPadSize);
        pad.height = std::clamp(2.0 * std::abs(v), kMinPadSize, kMaxPadSize);
        Q_EMIT padResized(dragIndex_, pad.width, pad.height, false);
    } else if (dragMode_ == TrimPoint && mapData_) {
        const auto s = static_cast<std::size_t>(dragIndex_);
        const double base = dragUpper_ ? mapData_->trim.upper[s] : mapData_->trim.lower[s];
        const double offset = std::clamp(z - base, -kMaxTrimOffset, kMaxTrimOffset);
        (dragUpper_ ? design_.trim.upperOffsets : design_.trim.lowerOffsets)[s] = offset;
        Q_EMIT trimOffsetChanged(dragIndex_, dragUpper_, offset, false);
    }
}

void ScoliosisBraceMapWidget::commitDrag()
{
    const bool padExists = dragIndex_ >= 0 && dragIndex_ < static_cast<int>(design_.pads.size());
    if (dragMode_ == MovePad && padExists) {
        const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(dragIndex_)];
        if (pad.angle != pressPad_.angle || pad.offsetZ != pressPad_.offsetZ)
            Q_EMIT padMoved(dragIndex_, pad.angle, pad.offsetZ, true);
    } else if (dragMode_ == ResizePad && padExists) {
        const scoliosis::BracePad& pad = design_.pads[static_cast<std::size_t>(dragIndex_)];
        Q_EMIT padResized(dragIndex_, pad.width, pad.height, true);
    } else if (dragMode_ == TrimPoint) {
        const auto s = static_cast<std::size_t>(dragIndex_);
        const double offset = dragUpper_ ? design_.trim.upperOffsets[s] : design_.trim.lowerOffsets[s];
        if (offset != pressTrimOffset_)
            Q_EMIT trimOffsetChanged(dragIndex_, dragUpper_, offset, true);
    }
}

void ScoliosisBraceMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!leftButton(event)) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    commitDrag();
    dragMode_ = None;
    dragIndex_ = -1;
}

void ScoliosisBraceMapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (mode_ != Pads || !hasValidData() || !leftButton(event))
        return;
    const QPointF pos = event->position();
    if (!plotRect().contains(pos) || hitTestPad(pos) >= 0)
        return;
    const QPointF map = pixelToMap(pos);
    Q_EMIT padAddRequested(wrapAngle(map.x() - 90.0), map.y());
}

void ScoliosisBraceMapWidget::leaveEvent(QEvent* event)
{
    hoverPos_ = QPointF(-1.0, -1.0);
    hoverPad_ = -1;
    update();
    QWidget::leaveEvent(event);
}

void ScoliosisBraceMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

} // namespace scoliosis::ui

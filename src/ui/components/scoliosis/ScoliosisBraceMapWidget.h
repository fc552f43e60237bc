#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/BraceMapData.h"

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <numbers>
#include <vector>

class QPainter;

namespace scoliosis::ui {

/// The torso unrolled around its vertical axis and seen from behind, at true
/// scale: the horizontal axis is the display angle (the spine in the middle,
/// the patient's left in the left half, the front at both side edges), the
/// vertical axis the height in millimetres. It draws the design's surface map
/// (deviation or anatomy), trim lines, opening with strap slots, vertebra
/// levels, ASIS line, emboss area and pads, and edits the design with the
/// mouse: Pads mode selects, moves, resizes and adds pads, Trim mode drags the
/// eight trim sector points up and down, Features mode only shows.
///
/// Angles in degrees, lengths in millimetres. A design angle φ (0 the
/// patient's right, 90 front, -90 back) shows at the display angle
/// θ = wrapAngle(φ + 90). The widget keeps its own copy of the design and
/// writes drag results into it at once; it reports every edit only through
/// its signals and never publishes events. The background image is rebuilt by
/// setMapData and setBackgroundMode only, never while painting.
///
/// Without map data, or with invalid map data, it shows an empty message and
/// starts no drag. Pads without a `padHeights` entry are neither drawn nor
/// hit. A surface grid without rows or columns, or with fewer values than
/// columns x rows, counts as having no data. Main thread only.
class ScoliosisBraceMapWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { Pads = 0, Trim = 1, Features = 2 };

    /// `mode` is fixed for the widget's life; the tooltip is looked up once.
    explicit ScoliosisBraceMapWidget(Mode mode, QWidget* parent = nullptr);

    /// Stores the maps, rebuilds the background image and the size hint.
    void setMapData(std::shared_ptr<const scoliosis::BraceMapData> data);
    /// Copies the design with each pad's centre height and each strap's
    /// height (mm, same order as the pads and straps); a selection beyond the
    /// pads becomes -1. Emits nothing.
    void setDesign(const scoliosis::BraceDesign& design, const std::vector<double>& padHeights,
        const std::vector<double>& strapLevels);
    /// Selects pad `index`; a negative or too large index selects none. Emits nothing.
    void setSelectedPad(int index);
    /// 0 the deviation (pressure/relief) grid, anything else the anatomy grid.
    void setBackgroundMode(int mode);
    void setDarkMode(bool dark);

    int mode() const { return mode_; }
    int backgroundMode() const { return backgroundMode_; }
    bool darkMode() const { return dark_; }
    int selectedPad() const { return selectedPad_; }
    int hoveredPad() const { return hoverPad_; }
    /// The widget's copy of the design, with its drag results written in.
    const scoliosis::BraceDesign& design() const { return design_; }
    const std::vector<double>& padHeights() const { return padHeights_; }
    /// One pixel per grid cell, display angle left to right, top row highest;
    /// null without usable data.
    const QImage& backgroundImage() const { return background_; }

    // ---- map geometry (pixels of this widget; display angles) ----

    /// `degrees` wrapped into (-180, 180].
    static double wrapAngle(double degrees);
    /// The map area: left 34, top 20, right 8 and bottom 20 px margins, at least 10 x 10.
    QRectF plotRect() const;
    QPointF mapToPixel(double theta, double z) const;
    /// Display angle (not wrapped) and height of a pixel.
    QPointF pixelToMap(const QPointF& pixel) const;
    /// Torso radius (mm) at height `z`: the deviation row's radius; 120 without valid map data or radii.
    double radiusAt(double z) const;
    /// Lowest and highest height of the map: the deviation grid's, else 0 and 400.
    double zMin() const;
    double zMax() const;

    /// Pad `index`'s ellipse as `points` pixels (unshifted); empty for a pad
    /// that is not drawn.
    QPolygonF padOutline(int index, int points) const;
    QPointF padHandlePoint(int index) const;
    /// The smallest pad (width x height, then the lower index) whose outline
    /// or a copy of it one map width to either side holds `pixel`; -1 none.
    int hitTestPad(const QPointF& pixel) const;
    /// Whether `pixel` lies within 7 px of pad `index`'s resize handle.
    bool nearPadHandle(const QPointF& pixel, int index) const;
    /// The first trim handle within 8 px of `pixel` (sectors 0-7, the upper
    /// before the lower); -1 none.
    int hitTrimHandle(const QPointF& pixel, bool* upper) const;
    /// The bottom line's readout at `pixel`: level, angle and the deviation
    /// there, "—" for a value where the grid has none.
    QString hoverReadout(const QPointF& pixel) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void padSelected(int index);
    void padMoved(int index, double angleDeg, double offsetZmm, bool commit);
    void padResized(int index, double widthMm, double heightMm, bool commit);
    void padAddRequested(double angleDeg, double zMm);
    void trimOffsetChanged(int sector, bool upper, double offsetMm, bool commit);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum DragMode { None = 0, MovePad = 1, ResizePad = 2, TrimPoint = 3 };
    static constexpr double kRadToDeg = 180.0 / std::numbers::pi;

    /// Display angle of trim sector `sector` (0-7).
    static double sectorDisplayAngle(int sector);
    bool hasValidData() const;
    bool padDrawn(int index) const;
    double meanRadius() const;
    double span() const { return zMax() - zMin(); }
    QPointF padPoint(int index, double u, double v) const;
    /// Sector `sector`'s height on the upper or lower trim line.
    double trimHeight(int sector, bool upper) const;
    double trimLineAt(double theta, bool upper) const;
    void rebuildBackground();

    void paintTrimLines(QPainter& p) const;
    void paintOpening(QPainter& p) const;
    void paintLevels(QPainter& p) const;
    void paintAsisAndSpine(QPainter& p) const;
    void paintEmboss(QPainter& p) const;
    void paintPads(QPainter& p) const;
    void paintTrimHandles(QPainter& p) const;
    void paintLabels(QPainter& p) const;

    void pressPads(const QPointF& pos);
    void dragTo(const QPointF& pos);
    void updateHoverCursor(const QPointF& pos);
    void commitDrag();

    int mode_;
    int backgroundMode_ = 0;
    bool dark_ = true;
    std::shared_ptr<const scoliosis::BraceMapData> mapData_;
    scoliosis::BraceDesign design_;
    std::vector<double> padHeights_;
    std::vector<double> strapLevels_;
    QImage background_;
    int selectedPad_ = -1;
    int hoverPad_ = -1;
    QPointF hoverPos_ {-1.0, -1.0};
    int dragMode_ = None;
    int dragIndex_ = -1;
    bool dragUpper_ = false;
    double pressAngle_ = 0.0;
    double pressZ_ = 0.0;
    scoliosis::BracePad pressPad_;
    double pressPadZ_ = 0.0;
    double pressTrimOffset_ = 0.0;
};

/// Whether `grid` has at least one column and one row and a value for every cell.
bool surfaceMapUsable(const scoliosis::SurfaceMap& grid);

} // namespace scoliosis::ui

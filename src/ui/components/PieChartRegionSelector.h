#pragma once

#include "scene/ControlCurve.h"

#include <QColor>
#include <QWidget>

#include <vector>

/// One angular region of the flange's open edge with its flange settings.
/// Angles in degrees, 0 at 12 o'clock, clockwise; the region runs clockwise
/// from `startAngle` to `endAngle` (an end of exactly 360 ends at the top).
struct FlangeRegion {
    double startAngle = 0.0;
    double endAngle = 0.0;
    double panelValue = 0.0; ///< the flange panel's; carried unread
    int panelCount = 10;     ///< the flange panel's; carried unread
    int red = 59;
    int green = 130;
    int blue = 246;
    double panelNumber = 3.0; ///< the flange panel's; carried unread
    double flareAngle = 0.0;       ///< degrees, 0..90
    double curveAngle = 0.0;       ///< degrees, -120..120
    double extensionLength = 0.0;  ///< mm, 0..25
    double wallThickness = 0.0;    ///< mm, 0..6
    double chamferRadius = 0.0;    ///< mm, 0..4
    bool fillTransition = false;   ///< "Fill transition to adjacent region"
    ControlCurve bendingProfile {{{0.0, 0.0}, {1.0, 0.0}}, false, -15.0, 15.0};
};

/// The name the flange pipeline and its panel use for the same record.
using EdgeRegion = FlangeRegion;

/// One entry of the selector's display list.
struct PieSlice {
    double start = 0.0; ///< the region's stored start angle
    double span = 0.0;  ///< degrees clockwise
    int index = 0;      ///< the region's position
    QColor color;       ///< invalid when a component is outside 0..255
};

/// Divides a circle into angular regions drawn as numbered sectors of a ring.
/// The user selects a region by clicking it, moves it by dragging it and
/// drags the handles on its boundaries; a boundary shared with a neighbour
/// moves both. No region becomes narrower than 10°, moved regions do not
/// overlap others, and new regions go into the largest free gap (the largest
/// region is shrunk when none is wide enough). Main thread only.
class PieChartRegionSelector : public QWidget {
    Q_OBJECT
public:
    explicit PieChartRegionSelector(QWidget* parent = nullptr);

    /// Appends a copy at a free place (the record's angles are ignored); does
    /// nothing when no place can be made. The selection is not changed.
    void addRegion(const FlangeRegion& region);
    void removeRegion(int index);
    void clearRegions();
    void setSelectedRegion(int index);
    /// Replaces every field but the stored angles.
    void updateRegion(int index, const FlangeRegion& region);
    std::vector<FlangeRegion> regions() const { return regionList; }
    int selectedRegion() const { return selectedIndex; }
    void setDarkMode(bool dark);
    const std::vector<PieSlice>& displaySlices() const { return slices; }

signals:
    void regionsChanged();
    void regionSelected(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Gap {
        double width = 0.0;
        double start = 0.0;
        double end = 0.0;
    };

    void rebuildSlices();
    bool insideOtherRegion(double angle, int exclude) const;
    Gap largestFreeGap() const;
    bool shrinkLargestRegion(double want, double& newStart, double& newEnd);
    double outerRadius() const;
    QPointF centre() const;
    QPointF pointAt(double angle, double radius) const;
    double pointerAngle(QPointF pos) const;
    int sliceAt(double angle) const;
    bool onRing(QPointF pos) const;
    int handleAt(QPointF pos) const; ///< 2 start, 3 end, 0 none
    void findNeighbour(double boundary, bool startHandle);
    bool regionFits(double start, double span, int self) const;
    double placeMovedRegion(double target, double span, int self) const;
    double placeFreeBoundary(double target, double fixed, bool startHandle, int self) const;
    double walkSharedBoundary(double from, double target, double fixed, bool startHandle) const;
    void dragTo(double angle);

    std::vector<PieSlice> slices;
    std::vector<FlangeRegion> regionList;
    int selectedIndex = -1;
    int dragMode = 0;
    int dragIndex = -1;
    double pressAngle = 0.0;
    double pressStart = 0.0;
    double pressSpan = 0.0;
    int neighbourIndex = -1;
    bool neighbourStartTouches = false;
    double neighbourFixedAngle = 0.0;
    double minSpan = 10.0;
    int handleSize = 12;
    QColor ringColor {240, 240, 240};
    QColor selectionColor {59, 130, 246};
    QColor handleFillColor {Qt::white};
    QColor handleColor {59, 130, 246};
    bool darkMode = false;
};

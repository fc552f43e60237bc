#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

class QPainter;

namespace scoliosis::ui {

/// Arrow length in pixels of a signed shift (mm) drawn at view scale `scale`:
/// the arrows are drawn four times enlarged. Below 2 px a shift shows as a dot
/// (back view) or not at all (section insets); see kMinShiftArrowPx.
double torsoGuideShiftArrowPx(double shiftMm, double scale);
inline constexpr double kMinShiftArrowPx = 2.0;

/// Span in degrees of the derotation arc of a section inset: 6 degrees of arc
/// per degree of derotation, limited to -150..150. None when the unlimited span
/// is below 4 degrees either way (a derotation under 2/3 degree draws no arc).
std::optional<double> torsoGuideDerotationArcSpan(double derotationDeg);

/// A schematic torso for the scoliosis clinical panel.
///
/// Kind Landmarks (landmark page): front, back and left-side views with a
/// marker for each of the ten landmarks (0 C7, 1/2 ASIS left/right, 3 pubis,
/// 4/5 axilla, 6/7 iliac crest, 8/9 trochanter; -1 none). Placed markers are
/// green, the highlighted one (hovered, else active) is drawn last, larger and
/// labelled, and the view it is best picked from is framed as recommended. The
/// active landmark pulses (45 ms timer, running only while one is active).
/// Hovering a marker emits landmarkHovered, a left click on it landmarkClicked.
///
/// Kind Correction (design page): the back view with the shift arrows at the
/// thoracic and lumbar apex (drawn four times enlarged), the locked pelvis
/// region, two top-section insets with shift and derotation, and a legend.
///
/// The widget only draws: it holds no scan data and publishes nothing. Texts are
/// looked up at paint time, so a language change shows on the next repaint.
/// Shifts are in mm (+ = the patient's right), derotations in degrees
/// (+ = counterclockwise seen from above). Main thread only; never fails:
/// indices outside 0-9 mean none, a placed list shorter than ten counts the
/// rest as not placed, apex levels are limited to T1-T12 and L1-L5.
class ScoliosisTorsoGuideWidget : public QWidget {
    Q_OBJECT
public:
    enum Kind { Landmarks = 0, Correction = 1 };

    explicit ScoliosisTorsoGuideWidget(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }

    /// Stores the scheme and repaints.
    void setDarkMode(bool dark);
    /// The landmark being picked (0-9, anything else -1). On a change the pulse
    /// restarts at phase 0; its timer runs exactly while a landmark is active.
    void setActiveLandmark(int which);
    int activeLandmark() const { return activeLandmark_; }
    /// The landmark whose panel button the pointer is over (0-9, else -1).
    /// Shares the hover with the widget's own; whichever came last wins. No signal.
    void setHoveredLandmark(int which);
    int hoveredLandmark() const { return hoveredLandmark_; }
    /// Placed flag per landmark index; missing entries count as not placed.
    void setPlacedLandmarks(const QList<bool>& placed);
    /// Thoracic apex as T level (limited to 1-12), lumbar apex as L level (1-5).
    void setCurveInfo(int thoracicApex, int lumbarApex);
    /// The signed correction shown by the Correction kind (mm and degrees).
    void setCorrection(bool lockPelvis, double thoracicShift, double thoracicDerotation, double lumbarShift,
        double lumbarDerotation);

    bool isPulsing() const { return pulseTimer_.isActive(); }

    /// Uniform scale from design units (300 × 462 per view) to pixels at the
    /// current width, and the pixel rectangle of a slot (views, then for
    /// Correction the insets' slot).
    double viewScale() const;
    QRectF viewRect(int slot) const;

    /// The overview help of the landmark page (rich text).
    static QString overviewHtml();
    /// The help of a landmark (0-9) from the landmark template; the overview
    /// for any other value.
    static QString landmarkHelpHtml(int which);
    /// The "How to?" text of panel page 0-7; empty for any other page.
    static QString pageHelpHtml(int page);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    void landmarkHovered(int which);
    void landmarkClicked(int which);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Palette;

    int slotCount() const;
    void advancePulse();
    int landmarkAt(const QPointF& pos) const;
    void setHoverFromPointer(int which);
    bool isPlaced(int which) const;

    void drawViewCaption(QPainter& p, const Palette& c, int view, const QRectF& slot, bool recommended) const;
    void drawTorso(QPainter& p, const Palette& c, int view, const QRectF& slot) const;
    void drawLandmarkMarkers(QPainter& p, const Palette& c, int view, const QRectF& slot, int highlighted);
    void drawCorrectionOverlay(QPainter& p, const Palette& c, const QRectF& slot) const;
    void drawSectionInsets(QPainter& p, const Palette& c, const QRectF& slot) const;
    void drawInset(QPainter& p, const Palette& c, const QPointF& centre, double s, const QString& label,
        double shift, double derotation) const;
    void drawLegend(QPainter& p, const Palette& c) const;

    Kind kind_;
    bool dark_ = true;
    int activeLandmark_ = -1;
    int hoveredLandmark_ = -1;
    QList<bool> placed_;
    int thoracicApex_ = 8;
    int lumbarApex_ = 2;
    double thoracicShift_ = 12.0;
    double thoracicDerotation_ = -8.5;
    double lumbarShift_ = -8.0;
    double lumbarDerotation_ = 5.0;
    bool lockPelvis_ = true;
    QTimer pulseTimer_;
    double pulsePhase_ = 0.0;
    /// Markers drawn by the last paint, in drawing order (hit testing follows the screen).
    QList<std::pair<int, QPointF>> markerHits_;
};

} // namespace scoliosis::ui

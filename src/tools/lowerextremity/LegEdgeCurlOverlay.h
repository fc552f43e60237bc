#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

class vtkRenderer;

/// The leg edge curl tool's 3D feedback over the model: the open rims, the
/// segments (one palette colour each, the edited one highlighted), the amber
/// segment start markers, pending split points, one blue curl arrow per
/// segment (drawn on a layer-1 renderer that shares the camera, so the arrows
/// stay in front of the model), a hover sphere and a text readout.
///
/// Holds VTK actors only and knows nothing of the curl. Every operation first
/// creates its actors when needed; none renders (the handler does). No actor
/// is pickable, so clicks reach the model. Main thread only.
class LegEdgeCurlOverlay {
public:
    using Point = std::array<double, 3>;
    using Polyline = std::vector<Point>;

    LegEdgeCurlOverlay();
    ~LegEdgeCurlOverlay();
    LegEdgeCurlOverlay(const LegEdgeCurlOverlay&) = delete;
    LegEdgeCurlOverlay& operator=(const LegEdgeCurlOverlay&) = delete;

    /// Adds the layers, the hover sphere and the readout to `renderer` and the
    /// arrows to a layer-1 renderer of the overlay's own (to `renderer` when its
    /// render window is missing). Nothing for null.
    void attach(vtkRenderer* renderer);
    /// Removes everything again and drops the layer-1 renderer from the render
    /// window. Nothing for null or before the actors exist.
    void detach(vtkRenderer* renderer);

    /// Shows or hides the rim and segment lines; hiding also hides markers,
    /// arrows, hover sphere and readout (not the split points).
    void setVisible(bool on);
    /// Empties the segment lines; hides markers, split points, arrows and readout.
    void clear();

    /// Every rim of at least 3 points as a closed line.
    void setRimLines(const std::vector<Polyline>& rims);
    /// Segment lines (palette colour by index); the one at `active` (-1 none)
    /// lightened and wider.
    void setSegments(const std::vector<Polyline>& segments, int active);
    /// Segment start markers; the one at `highlighted` (-1 none) larger and paler.
    void setStartMarkers(const std::vector<Point>& points, int highlighted);
    /// Pending split points; an empty list hides them.
    void setSplitPoints(const std::vector<Point>& points);
    void hideSplitPoints();
    /// One arrow per base point along its unit direction, `length` the
    /// handler's size (7.2 mm): 2 × length long (2.4 × for the highlighted
    /// one), centred 1.6 × length from its base.
    void setArrows(const std::vector<Point>& bases, const std::vector<Point>& directions, int highlighted,
        double length);
    void hideArrows();
    /// Hover sphere at `point` with radius `size`.
    void showHover(const Point& point, double size);
    void hideHover();
    /// Readout text at display position (x + 18, y + 14); null hides it.
    void setReadout(const char* utf8, int x, int y);
    void hideReadout();

    // Read-outs for tests.
    bool attached() const;
    vtkRenderer* layerRenderer() const;
    int visibleArrowCount() const;
    int shownSegmentLines() const;
    int rimLinePointCount() const;
    std::array<double, 3> activeSegmentColour() const;
    bool activeSegmentShown() const;
    bool readoutShown() const;
    std::string readoutText() const;
    std::array<double, 2> readoutPosition() const;
    bool hoverShown() const;
    int startMarkerCount() const;
    int splitPointCount() const;

    /// Palette colour of segment index i (modulo 8).
    static std::array<double, 3> segmentColour(int i);

private:
    struct Actors;
    void ensureActors();
    void ensureOverlayRenderer();
    void ensureArrowCount(int count);

    std::unique_ptr<Actors> a_;
};

#pragma once

#include <QWidget>

/// The head alignment panel: landmark buttons, the align toggle, axes,
/// marker size, translate mode and rotation rings.
///
/// So far a thin panel: it declares the request signals and keeps the state
/// that the head clinical controller resets; the buttons come with the
/// panel's full layout. Its operations never emit signals. Main thread only.
class HeadAlignmentTool : public QWidget {
    Q_OBJECT
public:
    explicit HeadAlignmentTool(QWidget* parent = nullptr);

    /// Unchecks the align button and the rings toggle without emitting.
    void resetAlignButton();
    /// Records the selected marker type as placed and clears the selection.
    void markSelectedMarkerPlaced();
    /// Unchecks the marker buttons, forgets placed and selected markers.
    void resetPlacementGuide();

    bool alignChecked = false; ///< the align toggle
    bool ringsChecked = false; ///< the rotation rings toggle
    int selectedMarker = -1; ///< marker type chosen for the next placement; -1 none
    int placedMarkers = 0; ///< markers recorded as placed since the last reset

signals:
    void HeadAlignmentRequested(bool enabled);
    void HeadMarkerRequested(int markerType);
    void ShowCoordinateAxesRequested(bool visible);
    void ShowWidgetAxesRequested(bool visible);
    void markerSizeChanged(double size);
    void translateModeToggled(bool enabled);
    void rotationRingsToggled(bool enabled);
    void resetMarkersRequested();
};

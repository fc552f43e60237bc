#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

/// One head landmark of the placement guide: its marker type, its place in
/// the suggested order and the translation keys of its texts.
struct HeadLandmarkGuideEntry {
    int type = 0;             ///< 3 left ear, 4 right ear, 5 nasion
    int order = 0;            ///< 1 is placed first
    const char* nameKey = ""; ///< what the landmark is
    const char* whereKey = ""; ///< where exactly to place it
    const char* roleKey = ""; ///< what the landmark fixes in the reference frame
};

/// The head alignment panel: a step-by-step guide for the left ear, right
/// ear and nasion landmarks, the midline warning, the marker size and the
/// alignment aids (align, axes, translate, rotation rings).
///
/// It holds no geometry: its signals go to the head clinical controller,
/// which places the markers, aligns and calls the panel back. The operations
/// called from outside never emit the request signals. Main thread only.
class HeadAlignmentTool : public QWidget {
    Q_OBJECT
public:
    /// Marker type meaning "place nothing on the next click".
    static constexpr int kNoMarker = 6;

    explicit HeadAlignmentTool(QWidget* parent = nullptr);

    /// The three landmarks in guide order.
    static const std::array<HeadLandmarkGuideEntry, 3>& landmarkGuide();

    /// Forgets placed and selected landmarks and hides the warning; emits nothing.
    void resetPlacementGuide();
    /// Records the selected landmark as placed (once), clears the selection
    /// and asks that further clicks place nothing.
    void onMarkerPlaced();
    /// The landmarks already on the head (marker types, as the scene holds
    /// them after a replayed history or an undo) become the placed ones; a
    /// selection in progress stays. Emits nothing.
    void setPlacedMarkers(const QList<int>& types);
    /// Shows or hides the nasion midline warning with the ear distance difference.
    void setMidlineWarning(bool show, double differenceMm);
    /// Unchecks Align without emitting.
    void resetAlignButton();
    /// Unchecks Rotation Mode without emitting.
    void resetRotationRingsButton();
    /// Gives the guide and the warning their callout look again (after a
    /// theme pass that restyles every label).
    void applyCalloutStyles();

    double markerSize() const { return markerSize_; }
    int selectedMarker() const { return selectedMarker_; }
    const QList<int>& placedMarkers() const { return placedMarkers_; }
    double midlineDifferenceMm() const { return midlineDifferenceMm_; }
    /// The guide's rich text as shown.
    QString placementGuideText() const;
    /// The midline warning's text; visible only while the warning is shown.
    QString midlineWarningText() const;
    bool midlineWarningShown() const;
    QLabel* markerSizeLabel() const { return sizeLabel_; }
    QSlider* markerSizeSlider() const { return sizeSlider_; }
    QAbstractButton* landmarkButton(int type) const;
    QPushButton* alignButton() const { return alignButton_; }
    QPushButton* axesButton() const { return axesButton_; }
    QPushButton* translateButton() const { return translateButton_; }
    QPushButton* rotationButton() const { return rotationButton_; }
    /// Emits saveAlignmentRequested.
    QPushButton* saveHistoryButton() const { return saveHistoryButton_; }
    /// Emits loadAlignmentRequested.
    QPushButton* loadHistoryButton() const { return loadHistoryButton_; }
    /// Emits exportSinglePdfRequested.
    QPushButton* singlePdfButton() const { return singlePdfButton_; }
    QPushButton* resetMarkersButton() const { return resetButton_; }

public slots:
    /// Clears the guide like resetPlacementGuide, then emits resetMarkersRequested.
    void onResetMarkersClicked();

signals:
    void HeadAlignmentRequested(bool enabled);
    void HeadMarkerRequested(int markerType);
    void ShowCoordinateAxesRequested(bool visible);
    void ShowWidgetAxesRequested(bool visible);
    void markerSizeChanged(double size);
    void translateModeToggled(bool enabled);
    void rotationRingsToggled(bool enabled);
    void saveAlignmentRequested();
    void loadAlignmentRequested();
    void exportSinglePdfRequested();
    void resetMarkersRequested();

private:
    void buildLayout();
    void onLandmarkClicked(int id);
    void onSliderMoved(int value);
    void uncheckLandmarks();
    void refreshPlacementGuide();
    void refreshMidlineText();

    double markerSize_ = 3.0;
    int selectedMarker_ = -1;
    QList<int> placedMarkers_;
    double midlineDifferenceMm_ = 0.0;

    QButtonGroup* landmarkGroup_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* guideLabel_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QPushButton* axesButton_ = nullptr;
    QPushButton* translateButton_ = nullptr;
    QPushButton* rotationButton_ = nullptr;
    QPushButton* saveHistoryButton_ = nullptr;
    QPushButton* loadHistoryButton_ = nullptr;
    QPushButton* singlePdfButton_ = nullptr;
};

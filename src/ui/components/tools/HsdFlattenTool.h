#pragma once

#include "core/HsdFlattenRequestEvents.h"

#include <QImage>
#include <QWidget>

class LengthSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

/// The Toolbox page of the helmet design's flatten step: starts the unwrap of
/// the shell's inner surface into a 1:1 template with a page margin, line
/// width, contour smoothing (mm, shown in the current unit) and an iteration
/// count; shows the resulting image scaled with its figures and asks for the
/// PNG to be saved.
///
/// Holds no geometry: Generate and Save leave as signals, the flatten
/// connector drives setBusy, setResult/clearResult and the status line. Save
/// is enabled only while idle with an image. Fixed light colours. Main thread.
class HsdFlattenTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdFlattenTool(QWidget* parent = nullptr);

    /// Generate and the advanced settings are enabled exactly when not busy;
    /// Save exactly when not busy and an image exists.
    void setBusy(bool busy);
    void setStatusText(const QString& text);
    /// Stores `image` and shows it scaled into the preview (a null image shows
    /// the empty text and disables Save); `info` is shown while not empty.
    void setResult(const QImage& image, const QString& info);
    /// The same as setResult with a null image and no text.
    void clearResult();

    const QImage& image() const { return image_; }
    QPushButton* generateButton() const { return generateButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QLabel* previewLabel() const { return previewLabel_; }
    QLabel* infoLabel() const { return infoLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QGroupBox* advancedBox() const { return advancedBox_; }
    LengthSpinBox* marginSpin() const { return marginSpin_; }
    LengthSpinBox* lineWidthSpin() const { return lineWidthSpin_; }
    LengthSpinBox* contourSmoothSpin() const { return contourSmoothSpin_; }
    QSpinBox* iterationsSpin() const { return iterationsSpin_; }

signals:
    void generateRequested(HsdFlattenGenerateRequestedEvent params);
    void saveRequested();

private:
    void setupUi();
    void setupConnections();
    void onGenerateClicked();

    QPushButton* generateButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* previewLabel_ = nullptr;
    QLabel* infoLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* advancedBox_ = nullptr;
    LengthSpinBox* marginSpin_ = nullptr;
    LengthSpinBox* lineWidthSpin_ = nullptr;
    LengthSpinBox* contourSmoothSpin_ = nullptr;
    QSpinBox* iterationsSpin_ = nullptr;
    QImage image_;
};

#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

/// The large card of the photo capture's Camera tab: one standard view with
/// its picture (or a camera glyph), title and description, a Position button
/// for the view's camera preset and a Capture button that reads Retake once
/// the view has a picture.
///
/// Display only: it holds the view's key and whether a picture is shown, and
/// reports the buttons through its signals; a double-click on a captured
/// picture asks for its preview. Main thread only.
class FocusedPhotoCard : public QWidget {
    Q_OBJECT
public:
    explicit FocusedPhotoCard(QWidget* parent = nullptr);

    /// Shows a view; a null pixmap shows the camera glyph and the Capture look.
    void setSlot(const QString& key, const QString& title, const QString& description, const QPixmap& pixmap);

    /// Gives the picture well and the texts the look of the light or dark
    /// theme (also after a theme pass that restyled every label). The buttons
    /// keep their own look in both themes.
    void setDarkMode(bool dark);

    QString slotKey() const { return slotKey_; }
    bool hasImage() const { return hasImage_; }

    QLabel* previewLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* descriptionLabel = nullptr;
    QPushButton* positionButton = nullptr;
    QPushButton* captureButton = nullptr;

signals:
    void cameraPresetRequested(QString slotKey);
    void captureRequested(QString slotKey);
    void retakeRequested(QString slotKey);
    /// The picture was double-clicked while the view has one.
    void previewRequested(QString slotKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUi();
    void refreshCaptureButton();
    /// Minimum heights for the wrapped title and description at the card's narrowest width.
    void reserveTextHeights();
    void onCaptureClicked();

    QString slotKey_;
    bool hasImage_ = false;
};

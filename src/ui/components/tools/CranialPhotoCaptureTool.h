#pragma once

#include "core/HeadSlicerSliceRow.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QWidget>

class FocusedPhotoCard;
class PhotoListWidget;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

/// The tool page of the cranial capture step: pictures of the 3D head model
/// from the five standard views ("front", "right", "left", "back", "top") and
/// from custom slice heights ("slice" and whole millimetres, e.g. "slice120"),
/// and photos the user adds from files ("manual_" and a number counted from 1
/// that is never reused while the panel lives).
///
/// It takes no pictures itself: capture, preset and save requests leave as
/// signals, and the capture step's binder hands pictures back through the
/// slots. Two faces share one state: the widget face (Camera and Manual
/// Photos tabs) and list properties and invokables for a QML front end.
/// Every stored picture raises its key's version, the cache-busting number of
/// its image URL. Bad input (null pictures, unreadable files, cancelled or
/// blank dialogs, heights outside 1..300, unknown keys) is dropped silently.
/// Heights are millimetres. Main thread only.
class CranialPhotoCaptureTool : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QVariantList slotList READ slotList CONSTANT)
    Q_PROPERTY(QVariantList customSliceList READ customSliceList NOTIFY customSliceListChanged)
    Q_PROPERTY(QVariantList manualPhotoList READ manualPhotoList NOTIFY manualPhotoListChanged)
public:
    /// A photo added from a file.
    struct ManualPhoto {
        QString key;
        QString name; ///< as typed, trimmed
        QImage image;
        unsigned int version = 1;
    };
    /// A custom slice view: confirmed by the user, or taken over from the head
    /// slicer's rows (fromSync).
    struct CustomSlice {
        QString key;
        QString title; ///< "%1 mm section", fixed when the slice was added
        int heightMm = 0;
        bool fromSync = false;
    };

    explicit CranialPhotoCaptureTool(QWidget* parent = nullptr);

    /// The height of a slice key ("slice" and a positive 32-bit decimal
    /// integer, nothing else), or 0 when the key is not one.
    static int sliceKeyHeight(const QString& key);
    /// "slice%1" with the height in whole millimetres.
    static QString sliceKey(int heightMm);
    /// The subtitle of a standard view; any other key is returned as it is.
    static QString slotSubtitle(const QString& key);
    /// The description of a standard view; empty for any other key.
    static QString slotDescription(const QString& key);

    QVariantList slotList() const;
    QVariantList customSliceList() const;
    QVariantList manualPhotoList() const;

    /// Key to image of every manual photo.
    QMap<QString, QImage> manualPhotoImages() const;
    /// For a new scan: forgets every picture, version and manual photo and the
    /// unsaved flag; custom slices and the manual photo count stay.
    void clearAllImages();
    bool hasUnsavedImages() const { return unsavedImages; }

    const QMap<QString, QImage>& capturedImages() const { return captured; }
    const QList<CustomSlice>& customSlices() const { return slices; }
    const QList<ManualPhoto>& manualPhotos() const { return manuals; }
    QString focusedSlotKey() const { return focusedKey; }

    /// Gives the cards, lists and hints the look of the light or dark theme;
    /// called after the Toolbox's theme pass, whose plain label sheets it
    /// replaces. The tabs take the tool page's tab theme.
    void setDarkMode(bool dark);

    Q_INVOKABLE void requestCameraPreset(const QString& key);
    /// A slice key first asks the head slicer to configure and focus the
    /// slice, then for the capture, then to leave the focused slice.
    Q_INVOKABLE void requestCapture(const QString& key);
    Q_INVOKABLE void requestRetake(const QString& key);
    Q_INVOKABLE void requestSave();
    Q_INVOKABLE void tryAutoCapture(const QString& key);
    /// Asks for every standard view, then every custom slice, without a picture.
    Q_INVOKABLE void triggerAutoCaptureForMissing();
    Q_INVOKABLE bool hasImage(const QString& key) const;
    Q_INVOKABLE QString imageSource(const QString& key) const;
    /// Opens the picture of `key` in the modal preview; returns when it closes.
    Q_INVOKABLE void showPreview(const QString& key, const QString& title);
    /// File dialog, then name dialog (both through the dialog provider).
    Q_INVOKABLE void requestManualPhotoAdd();
    Q_INVOKABLE void removeManualPhoto(const QString& key);
    Q_INVOKABLE QString manualImageSource(const QString& key) const;
    Q_INVOKABLE void showManualPreview(const QString& key, const QString& name);
    Q_INVOKABLE void confirmCustomSlice(int heightMm);
    Q_INVOKABLE void removeCustomSlice(const QString& key);
    Q_INVOKABLE void requestCustomSliceConfigure(int heightMm);

    QTabWidget* tabWidget = nullptr;
    FocusedPhotoCard* focusedCard = nullptr;
    PhotoListWidget* photoList = nullptr;
    QLabel* manualHint = nullptr;
    QListWidget* manualList = nullptr;
    QPushButton* addPhotoButton = nullptr;
    QPushButton* removePhotoButton = nullptr;

public slots:
    void setCapturedImage(const QString& key, const QImage& image);
    void clearCapturedImage(const QString& key);
    void markAllImagesSaved();
    /// Replaces the synchronised custom slices by the head slicer's rows
    /// (heights rounded half away from zero; 0 and below skipped; confirmed
    /// slices win). While visible, new slices are captured at once.
    void setSyncedHeadSlicerSlices(const QList<HeadSlicerSliceRow>& rows);

signals:
    void cameraPresetRequested(QString key);
    void captureRequested(QString key);
    void retakeRequested(QString key);
    void saveToServerRequested();
    void tabChanged(int tabIndex);
    void customSliceAdded(int heightMm);
    void imageUpdated(QString key);
    void manualPhotoListChanged();
    void customSliceListChanged();
    void customSliceConfigureRequested(double heightMm);
    void unfocusAfterCaptureRequested();
    void customSliceDialogShown();
    void customSliceDialogHidden();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void setupCameraTab(QWidget* page);
    void setupManualTab(QWidget* page);
    void populateSlotList();
    void focusSlot(const QString& key, int index);
    void refreshManualPhotoList();
    /// The captured picture of `key` scaled to `width`, or a null pixmap.
    QPixmap slotThumbnail(const QString& key, int width) const;
    /// Shows `key` on the focused card when it is the focused standard view.
    void refreshFocusedCard(const QString& key);
    QString sliceTitle(int heightMm) const;

    QMap<QString, QImage> captured;
    QMap<QString, int> imageVersions;
    QList<ManualPhoto> manuals;
    QList<CustomSlice> slices;
    int manualPhotoCounter = 0;
    bool unsavedImages = false;
    QString focusedKey;
};

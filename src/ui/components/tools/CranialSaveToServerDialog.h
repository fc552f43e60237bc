#pragma once

#include "core/HeadSlicerSliceRow.h"
#include "ui/components/dialogs/AppDialog.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

class QQuickWidget;

/// One image card of the save dialog.
struct PhotoCard {
    QString key;        ///< view key, "slice" and whole millimetres, or the manual photo's name
    QString label;      ///< caption under the picture
    QImage image;       ///< null when the view was not captured
    bool manual = false;
    QString saveStatus; ///< empty (never sent), "saving", "success" or "error"
    QString imageData;  ///< the thumbnail data URL, made once with the card
};

/// Review-and-upload dialog at the end of the photo capture: the five fixed
/// views (front, back, left, right, top) and any section captures as cards,
/// the photos added by hand, and the heights of the head slices, drawn by
/// "qrc:/src/ui/components/tools/CranialSaveToServerDialog.qml".
///
/// It does no network work: Save hands every picture not yet stored to the
/// owner through uploadRequested, and the owner reports one result per
/// picture through setCardUploadResult. A second Save after an error re-sends
/// only the cards that did not succeed. With nothing to send, Save still
/// hands over the slice rows and finishes at once. While uploading, presses
/// outside do not close it. Main thread only.
class CranialSaveToServerDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QVariantList photoCards READ photoCards NOTIFY photoCardsChanged)
    Q_PROPERTY(QVariantList manualCards READ manualCards NOTIFY photoCardsChanged)
    Q_PROPERTY(QVariantList localMetrics READ localMetrics CONSTANT)
    Q_PROPERTY(QString uploadStatus READ uploadStatus NOTIFY uploadStatusChanged)
    Q_PROPERTY(int manualCount READ manualCount NOTIFY photoCardsChanged)
public:
    CranialSaveToServerDialog(const QMap<QString, QImage>& presetImages, const QList<HeadSlicerSliceRow>& metrics,
                              const QMap<QString, QImage>& manualImages, QWidget* parent = nullptr);

    /// Empty for a null image; otherwise the image fitted into 140 × 90
    /// (aspect kept, smooth) as a "data:image/png;base64," URL.
    static QString imageDataUrl(const QImage& image);

    QVariantList photoCards() const;
    QVariantList manualCards() const;
    QVariantList localMetrics() const;
    QString uploadStatus() const { return status; }
    /// Manual cards that hold an image.
    int manualCount() const;

    /// Sends every card with an image that has not succeeded yet.
    Q_INVOKABLE void requestUpload();
    /// Rejects the dialog.
    Q_INVOKABLE void requestClose();
    /// The outcome of one picture (by card key, photo cards first). The last
    /// pending result sets the overall status.
    void setCardUploadResult(const QString& key, bool ok);

    bool closesOnOutsideClick() const override;

    QQuickWidget* quickWidget() const { return quickWidget_; }

signals:
    void uploadRequested(QMap<QString, QImage> presetImages, QMap<QString, QImage> manualImages,
                         QList<HeadSlicerSliceRow> metrics);
    void photoCardsChanged();
    void uploadStatusChanged();

private:
    /// Marks the sendable cards of `cards` as saving and puts their images into `into`.
    int stageCards(QList<PhotoCard>& cards, QMap<QString, QImage>& into);
    void finishUpload();

    QList<PhotoCard> cards;
    QList<PhotoCard> manuals;
    QList<HeadSlicerSliceRow> metrics;
    QString status;
    int pending = 0;
    bool anyFailed = false;
    QQuickWidget* quickWidget_ = nullptr;
};

#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

class QQuickWidget;

/// Hands the preview's one picture to its scene under "image://preview/...":
/// every id gives a copy of the same picture, at its own size.
class PreviewImageProvider : public QQuickImageProvider {
public:
    explicit PreviewImageProvider(const QImage& image);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QImage image;
};

/// One picture shown large with a caption, as a dark overlay covering the
/// parent's window (or the primary screen's available area without a
/// parent), drawn by "qrc:/src/ui/components/dialogs/CranialPhotoPreviewDialog.qml".
///
/// Modal. Closes (rejected) on a click on the dark area or the close button,
/// on Escape, and on a press outside it; clicks on the card keep it open.
/// The opener runs it with exec() on its own stack. Main thread only.
class CranialPhotoPreviewDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    CranialPhotoPreviewDialog(const QImage& image, const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }

    /// Rejects the dialog.
    Q_INVOKABLE void doClose();

    QQuickWidget* quickWidget() const { return quickWidget_; }

private:
    QString title_;
    QQuickWidget* quickWidget_ = nullptr;
};

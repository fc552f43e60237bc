/*
 * Shows one picture over the parent's window, serving it to the QML card through an image provider
 * that is registered before the scene loads, so the scene's first request already finds it.
 */
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QScreen>

PreviewImageProvider::PreviewImageProvider(const QImage& image_)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , image(image_)
{
}

// QImage shares its pixels until one copy is written to, so a request does not duplicate them.
QImage PreviewImageProvider::requestImage(const QString&, QSize*, const QSize&) { return image; }

CranialPhotoPreviewDialog::CranialPhotoPreviewDialog(const QImage& image, const QString& title, QWidget* parent)
    : AppDialog(parent)
    , title_(title)
{
    // The engine owns the provider and destroys it with the scene.
    quickWidget_ = buildQmlCard(QStringLiteral("qrc:/src/ui/components/dialogs/CranialPhotoPreviewDialog.qml"),
                                false, [&image](QQuickWidget* quick) {
                                    // The reference capture holds because buildQmlCard runs this
                                    // before returning; the provider keeps its own QImage.
                                    quick->engine()->addImageProvider(QStringLiteral("preview"),
                                                                      new PreviewImageProvider(image));
                                });
    if (parent)
        setGeometry(parent->window()->geometry());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void CranialPhotoPreviewDialog::doClose() { reject(); }

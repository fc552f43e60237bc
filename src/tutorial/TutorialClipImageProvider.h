#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

namespace ortivex::tutorial {

/// Cuts single frames out of a tutorial frame strip for QML, as image
/// provider "tutorialclip". An id is "<frame width>x<frame height>/<frame
/// index>/<percent-encoded local path>"; frame i of a strip C frames wide
/// lies in column i mod C, row i div C. Malformed ids, a frame width of 0 or
/// wider than the strip and frames beyond it give a null image. A requested
/// size scales the frame, keeping its aspect ratio. The last strip is decoded
/// once and kept (24-bit RGB). Called on the QML engine's image threads; one
/// mutex guards the cache.
class TutorialClipImageProvider : public QQuickImageProvider {
public:
    TutorialClipImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QMutex mutex_;
    QString cachedPath_;
    QImage strip_;
};

} // namespace ortivex::tutorial

#include "tutorial/TutorialClipImageProvider.h"

#include <QMutexLocker>
#include <QUrl>

#include <cstdint>

namespace ortivex::tutorial {

namespace {

/// A decimal number of the id; 0 when it is not one or does not fit 32 bits.
int idNumber(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TutorialClipImageProvider::TutorialClipImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage TutorialClipImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype firstSlash = id.indexOf(QLatin1Char('/'));
    if (firstSlash < 0 || firstSlash + 1 >= id.size())
        return {};
    const qsizetype secondSlash = id.indexOf(QLatin1Char('/'), firstSlash + 1);
    if (secondSlash < 0)
        return {};
    const QList<QStringView> dims = QStringView(id).first(firstSlash).split(QLatin1Char('x'));
    if (dims.size() != 2)
        return {};
    const int frameWidth = idNumber(dims.at(0));
    const int frameHeight = idNumber(dims.at(1));
    const int index = idNumber(QStringView(id).mid(firstSlash + 1, secondSlash - firstSlash - 1));
    const QString path = QUrl::fromPercentEncoding(id.mid(secondSlash + 1).toUtf8());

    QMutexLocker lock(&mutex_);
    if (path != cachedPath_) {
        QImage loaded(path);
        strip_ = loaded.isNull() ? QImage() : loaded.convertToFormat(QImage::Format_RGB888);
        cachedPath_ = path;
    }
    if (strip_.isNull() || frameWidth < 1 || frameHeight < 1 || index < 0 || frameWidth > strip_.width())
        return {};
    // In 64 bits: a crafted index or frame size must not wrap into a
    // rectangle that passes the test below.
    const std::int64_t columns = strip_.width() / frameWidth;
    const std::int64_t left = (index % columns) * std::int64_t {frameWidth};
    const std::int64_t top = (index / columns) * std::int64_t {frameHeight};
    if (left + frameWidth > strip_.width() || top + frameHeight > strip_.height())
        return {};
    QImage frame = strip_.copy(static_cast<int>(left), static_cast<int>(top), frameWidth, frameHeight);
    lock.unlock();

    if (requestedSize.width() >= 0 && requestedSize.height() >= 0 && requestedSize != frame.size())
        frame = frame.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = frame.size();
    return frame;
}

} // namespace ortivex::tutorial

#include "tutorial/TutorialClipImageProvider.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

// What one frame of a tutorial clip costs the overlay while it plays: the
// strip (here 12 rows of 8 frames of 320 x 180, a typical recording) is
// decoded on the first request and kept, so every later frame is a copy out
// of memory; "scaled" also fits the frame into the card's 160 x 90 view.
static void BM_TutorialClipFrame(benchmark::State& state)
{
    const bool scaled = state.range(0) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strip.jpg"));
    QImage strip(8 * 320, 12 * 180, QImage::Format_RGB888);
    strip.fill(Qt::darkCyan);
    strip.save(path, "JPEG", 85);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path));
    ortivex::tutorial::TutorialClipImageProvider provider;
    const QSize requested = scaled ? QSize(160, 90) : QSize(-1, -1);
    provider.requestImage(QStringLiteral("320x180/0/") + encoded, nullptr, requested);
    int frame = 0;
    for (auto _ : state) {
        const QImage image
            = provider.requestImage(QStringLiteral("320x180/%1/").arg(frame) + encoded, nullptr, requested);
        benchmark::DoNotOptimize(image.constBits());
        frame = (frame + 1) % 96;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TutorialClipFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#include "tutorial/TutorialClipImageProvider.h"

#include "scene/QmlModules.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using ortivex::tutorial::TutorialClipImageProvider;

/// A 640 x 180 JPEG strip of 160 x 90 frames, each frame filled with its own
/// grey level (frame i: 20 + 25 i), so a cut frame tells where it came from.
struct StripFixture {
    QTemporaryDir dir;
    QString path;
    StripFixture()
    {
        QImage strip(640, 180, QImage::Format_RGB888);
        for (int i = 0; i < 8; ++i) {
            const int level = 20 + 25 * i;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 160; ++x)
                    strip.setPixelColor((i % 4) * 160 + x, (i / 4) * 90 + y, QColor(level, level, level));
        }
        path = dir.filePath(QStringLiteral("clip strip.jpg"));
        strip.save(path, "JPEG", 95);
    }
    QString id(const QString& frame) const
    {
        return frame + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(path));
    }
};

int greyAtCentre(const QImage& image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

TEST(TutorialClipImageProvider, CutsTheFrameOfItsIndexOutOfTheStrip)
{
    StripFixture strip;
    TutorialClipImageProvider provider;
    struct Case {
        const char* frame;
        int expectedGrey;
    };
    for (const Case& c :
        {Case {"160x90/0", 20}, Case {"160x90/3", 95}, Case {"160x90/4", 120}, Case {"160x90/7", 195}}) {
        QSize size;
        const QImage frame = provider.requestImage(strip.id(c.frame), &size, QSize(-1, -1));
        ASSERT_FALSE(frame.isNull()) << c.frame;
        EXPECT_EQ(size, QSize(160, 90)) << c.frame;
        EXPECT_NEAR(greyAtCentre(frame), c.expectedGrey, 4) << c.frame;
    }
    QSize size;
    const QImage scaled = provider.requestImage(strip.id("160x90/4"), &size, QSize(80, 45));
    EXPECT_EQ(scaled.size(), QSize(80, 45));
    EXPECT_EQ(size, QSize(80, 45));
}

TEST(TutorialClipImageProvider, MalformedOrOutOfStripRequestsGiveANullImage)
{
    StripFixture strip;
    TutorialClipImageProvider provider;
    const QString encodedPath = QString::fromLatin1(QUrl::toPercentEncoding(strip.path));
    const QString ids[] = {
        strip.id("160x90/8"), // beyond the last row
        strip.id("641x90/0"), // wider than the strip
        strip.id("0x90/0"), strip.id("160x0/0"), strip.id("160x90/-1"), strip.id("160/0"),
        strip.id("160x90x2/0"),
        QStringLiteral("160x90/") + encodedPath, // one slash only
        QStringLiteral("160x90/0/") + encodedPath + QStringLiteral("missing"),
        // Frame numbers that would wrap a 32-bit rectangle back into the strip.
        strip.id("160x90/2147483647"), strip.id("1x2147483647/640"),
        strip.id("160x90/99999999999"), // not a 32-bit number: frame 0 ...
    };
    for (qsizetype i = 0; i + 1 < std::size(ids); ++i) {
        QSize size(7, 7);
        EXPECT_TRUE(provider.requestImage(ids[i], &size, QSize(-1, -1)).isNull()) << ids[i].toStdString();
        EXPECT_EQ(size, QSize(7, 7)) << "size untouched";
    }
    // ... which is a valid request.
    EXPECT_FALSE(provider.requestImage(ids[std::size(ids) - 1], nullptr, QSize(-1, -1)).isNull());
}

/// The media view of the callout card playing a clip of the fixture strip.
struct MediaViewRig {
    StripFixture strip;
    QQuickWidget view;
    QQuickItem* root = nullptr;
    MediaViewRig()
    {
        ortivex::qmlmodules::registerAll();
        ortivex::ui::prepareQmlCard(&view, nullptr, true);
        view.engine()->addImageProvider(QStringLiteral("tutorialclip"), new TutorialClipImageProvider);
        view.resize(320, 180);
        view.setSource(QUrl(QStringLiteral("qrc:/qml_ui/OrtivexTutorial/TutorialMediaView.qml")));
        root = view.rootObject();
        view.show();
    }
    void play(bool reduceMotion, QVariantMap extra = {})
    {
        QVariantMap media {{"kind", "clip"}, {"source", QUrl::fromLocalFile(strip.path).toString()},
            {"path", strip.path}, {"frameWidth", 160}, {"frameHeight", 90}, {"frameCount", 8},
            {"posterFrame", 5}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            media.insert(it.key(), it.value());
        root->setProperty("reduceMotion", reduceMotion);
        root->setProperty("media", media);
    }
    int frame() const { return root->property("frame").toInt(); }
};

TEST(TutorialMediaView, ClipPlaysThroughTheProviderAndStandsOnItsPosterWithReducedMotion)
{
    MediaViewRig rig;
    ASSERT_NE(rig.root, nullptr);
    rig.play(false);
    EXPECT_EQ(rig.frame(), 0);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.frame() >= 2; }, 3000)) << "the clip plays";
    QList<QObject*> timers;
    for (QObject* child : rig.root->children())
        if (child->property("interval").isValid())
            timers.append(child);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->property("interval").toInt(), 83) << "12 frames per second without fps";

    rig.play(true);
    EXPECT_EQ(rig.frame(), 5) << "the poster frame";
    testsupport::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(rig.frame(), 5) << "and it stays";
}

} // namespace

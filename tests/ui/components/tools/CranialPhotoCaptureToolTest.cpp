/*
 * Drives the photo capture panel through its public methods and child widgets and checks what it
 * stores and what it asks for. Pictures are kept under string keys: the fixed views such as
 * "front", sections such as "slice120", and manual photos such as "manual_1". The panel takes no
 * pictures itself; it emits capture and preset requests, and the answer comes back through
 * setCapturedImage. Each test gets a fresh panel from the fixture, while the language lives in a
 * shared singleton and is set again before each test. File and name dialogs are answered by a
 * scripted provider, so nothing waits for a user.
 */
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"
#include "ui/components/tools/FocusedPhotoCard.h"
#include "ui/components/tools/PhotoListWidget.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The fill matters because a new QImage has uninitialised pixels.
QImage picture(int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// roundedHeightMm is truncated here, so it differs from true rounding: rowAt(119.5) carries 119.
// The sync test can thus tell that the panel rounds heightMm itself, since 119.5 has to count as
// 120.
HeadSlicerSliceRow rowAt(double heightMm)
{
    HeadSlicerSliceRow row;
    row.heightMm = heightMm;
    row.roundedHeightMm = static_cast<int>(heightMm);
    return row;
}

/// Every request signal of the panel, in the order they left.
class RequestLog {
public:
    // The connections use context as receiver, so they end with the log and not with the panel.
    explicit RequestLog(CranialPhotoCaptureTool& tool)
    {
        QObject::connect(&tool, &CranialPhotoCaptureTool::captureRequested, &context,
                         [this](const QString& k) { entries << "capture:" + k; });
        QObject::connect(&tool, &CranialPhotoCaptureTool::cameraPresetRequested, &context,
                         [this](const QString& k) { entries << "preset:" + k; });
        // QString::number prints a whole double without decimals, so 120.0 is logged as
        // "configure:120".
        QObject::connect(&tool, &CranialPhotoCaptureTool::customSliceConfigureRequested, &context,
                         [this](double h) { entries << "configure:" + QString::number(h); });
        QObject::connect(&tool, &CranialPhotoCaptureTool::unfocusAfterCaptureRequested, &context,
                         [this] { entries << QStringLiteral("unfocus"); });
    }
    // Declared before context and so destroyed after it: the connections are gone before the list
    // they write to.
    QStringList entries;

private:
    QObject context;
};

class CranialPhotoCaptureToolTest : public ::testing::Test {
protected:
    // The graphics API has to be chosen before the first Quick window exists, hence once for the
    // suite and ahead of any test. Software rendering needs no GPU.
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
    // The fixture's panel is a member and already built when this runs, so a language change here
    // has to reach an existing panel.
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }

    // Lists the section keys in panel order and marks those that came from the head slicer with
    // "*", so one comparison covers order, content and origin.
    QStringList sliceKeys() const
    {
        QStringList keys;
        for (const auto& slice : tool.customSlices())
            keys << slice.key + (slice.fromSync ? "*" : "");
        return keys;
    }

    CranialPhotoCaptureTool tool;
};

} // namespace

// The height must be plain digits directly after a lower-case "slice". Signs, blanks and trailing
// letters give 0, which stands for "not a slice key". 2147483647 is the largest signed 32-bit
// value and passes; one more overflows and gives 0 too.
TEST_F(CranialPhotoCaptureToolTest, SliceKeysNeedAPositive32BitDecimalHeight)
{
    struct Case { const char* key; int height; };
    for (const Case& c : {Case {"slice120", 120}, Case {"slice1", 1}, Case {"slice0", 0}, Case {"slice-5", 0},
                          Case {"slice12a", 0}, Case {"slicex", 0}, Case {"slice", 0},
                          Case {"slice 12", 0}, Case {"slice+12", 0}, Case {"Slice12", 0},
                          Case {"slice2147483647", 2147483647}, Case {"slice2147483648", 0}, Case {"front", 0}})
        EXPECT_EQ(CranialPhotoCaptureTool::sliceKeyHeight(QLatin1String(c.key)), c.height) << c.key;
}

TEST_F(CranialPhotoCaptureToolTest, StartsOnTheFrontViewWithNothingStored)
{
    EXPECT_EQ(tool.tabWidget->currentIndex(), 0);
    EXPECT_EQ(tool.focusedCard->slotKey(), QStringLiteral("front"));
    EXPECT_EQ(tool.focusedCard->titleLabel->text(), QStringLiteral("Front"));
    EXPECT_FALSE(tool.focusedCard->hasImage());
    // This colour in the style sheet marks the row of the view in focus.
    EXPECT_TRUE(tool.photoList->rowForKey("front")->styleSheet().contains("#2563eb"));
    // The empty list still has one row, a placeholder without item flags, so it can be neither
    // selected nor removed.
    ASSERT_EQ(tool.manualList->count(), 1);
    EXPECT_EQ(tool.manualList->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_FALSE(tool.removePhotoButton->isEnabled());
    EXPECT_FALSE(tool.hasUnsavedImages());
    EXPECT_EQ(CranialPhotoCaptureTool::slotSubtitle("back"), QStringLiteral("Posterior view"));
    // A key without a subtitle of its own falls back to the key itself, whereas the description
    // falls back to an empty text.
    EXPECT_EQ(CranialPhotoCaptureTool::slotSubtitle("slice80"), QStringLiteral("slice80"));
    EXPECT_TRUE(CranialPhotoCaptureTool::slotDescription("manual_1").isEmpty());
    const QVariantMap first = tool.slotList().first().toMap();
    EXPECT_EQ(first.value("poseLabel").toString(), QStringLiteral("Position for Front"));
}

// A slice preset is turned into a slicer configuration and sends no preset of its own; "slice0"
// has no valid height and passes through as an ordinary key. Capturing a slice needs three steps
// in order: configure the height, capture, then unfocus. A fixed view needs the capture alone.
TEST_F(CranialPhotoCaptureToolTest, PresetAndCaptureOfSliceKeysGoThroughTheHeadSlicer)
{
    RequestLog log(tool);
    tool.requestCameraPreset("slice120");
    tool.requestCameraPreset("slice0");
    tool.requestCapture("front");
    tool.requestCapture("slice80");
    EXPECT_EQ(log.entries, (QStringList {"configure:120", "preset:slice0", "capture:front", "configure:80",
                                         "capture:slice80", "unfocus"}));
}

// "left" already has a picture and is skipped. The other fixed views go first, then the confirmed
// section with its configuration ahead of its capture, and a single unfocus closes the batch.
TEST_F(CranialPhotoCaptureToolTest, ShowingAsksForEveryMissingPictureAfterTheShowEvent)
{
    tool.confirmCustomSlice(120);
    tool.setCapturedImage("left", picture());
    RequestLog log(tool);
    tool.show();
    EXPECT_TRUE(log.entries.isEmpty()) << "the requests leave after the show event";
    // The wait ends at the first entry, so the comparison below also requires the whole batch to
    // leave in one go.
    testsupport::processEventsUntil([&] { return !log.entries.isEmpty(); }, 2000);
    EXPECT_EQ(log.entries, (QStringList {"capture:front", "capture:right", "capture:back", "capture:top",
                                         "configure:120", "capture:slice120", "unfocus"}));
}

// The number after "v=" counts the pictures stored under a key, giving each one a new URL so that
// QML's image cache can't serve the previous one. Clearing one picture keeps the count (2, then
// 3), while clearing all starts it again at 1.
TEST_F(CranialPhotoCaptureToolTest, EveryStoredPictureRaisesItsVersion)
{
    QSignalSpy updated(&tool, &CranialPhotoCaptureTool::imageUpdated);
    tool.setCapturedImage("front", QImage()); // null: nothing
    EXPECT_EQ(updated.count(), 0);
    EXPECT_FALSE(tool.hasUnsavedImages());

    tool.setCapturedImage("front", picture());
    tool.setCapturedImage("front", picture());
    EXPECT_EQ(tool.imageSource("front"), QStringLiteral("image://cranialphoto/front?v=2"));
    EXPECT_TRUE(tool.hasUnsavedImages());
    EXPECT_TRUE(tool.focusedCard->hasImage());
    EXPECT_TRUE(tool.photoList->rowForKey("front")->isCaptured());

    tool.clearCapturedImage("front");
    EXPECT_TRUE(tool.imageSource("front").isEmpty());
    EXPECT_FALSE(tool.focusedCard->hasImage());
    EXPECT_FALSE(tool.photoList->rowForKey("front")->isCaptured());
    EXPECT_TRUE(tool.hasUnsavedImages()) << "clearing one picture keeps the flag";
    tool.setCapturedImage("front", picture());
    EXPECT_EQ(tool.imageSource("front"), QStringLiteral("image://cranialphoto/front?v=3"));

    tool.markAllImagesSaved();
    EXPECT_FALSE(tool.hasUnsavedImages());
    tool.clearAllImages();
    EXPECT_FALSE(tool.hasImage("front"));
    tool.setCapturedImage("front", picture());
    EXPECT_EQ(tool.imageSource("front"), QStringLiteral("image://cranialphoto/front?v=1"));
    // Two stores, one clear and one store make four; clearing all with one picture held and the
    // last store add one each. The null image and markAllImagesSaved add nothing.
    EXPECT_EQ(updated.count(), 6);
}

TEST_F(CranialPhotoCaptureToolTest, ConfirmedSlicesStayWithin1To300AndUnique)
{
    QSignalSpy added(&tool, &CranialPhotoCaptureTool::customSliceAdded);
    QSignalSpy listChanged(&tool, &CranialPhotoCaptureTool::customSliceListChanged);
    QSignalSpy hidden(&tool, &CranialPhotoCaptureTool::customSliceDialogHidden);
    // 300 is the upper limit and is accepted; 301, 0 and -4 are out of range, and the second 300
    // is a duplicate. A refused height also leaves the dialog open, as the single hidden signal
    // shows.
    for (int height : {300, 301, 0, -4, 300})
        tool.confirmCustomSlice(height);
    EXPECT_EQ(sliceKeys(), QStringList {"slice300"});
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(hidden.count(), 1);
    const QVariantMap entry = tool.customSliceList().first().toMap();
    EXPECT_EQ(entry.value("title").toString(), QStringLiteral("300 mm section"));
    EXPECT_EQ(entry.value("poseLabel").toString(), QStringLiteral("Position for 300 mm section"));

    QSignalSpy updated(&tool, &CranialPhotoCaptureTool::imageUpdated);
    tool.setCapturedImage("slice300", picture());
    tool.removeCustomSlice("slice7"); // not there: nothing
    tool.removeCustomSlice("slice300");
    EXPECT_TRUE(sliceKeys().isEmpty());
    EXPECT_FALSE(tool.hasImage("slice300"));
    // One update for storing the picture and one for dropping it with its section; the unknown key
    // sent none.
    EXPECT_EQ(updated.count(), 2);
}

TEST_F(CranialPhotoCaptureToolTest, HeadSlicerRowsSyncByRoundedHeightAndConfirmedSlicesWin)
{
    tool.confirmCustomSlice(120);
    // 119.5 and 120.4 both round to 120, which the confirmed section already holds, so it stays
    // unmarked. 0.4 rounds to 0 and is dropped, 80.5 becomes 81 and 80.2 becomes 80. The synced
    // sections follow in the order of the rows.
    tool.setSyncedHeadSlicerSlices({rowAt(119.5), rowAt(120.4), rowAt(0.4), rowAt(80.5), rowAt(80.2)});
    EXPECT_EQ(sliceKeys(), (QStringList {"slice120", "slice81*", "slice80*"}));

    tool.setCapturedImage("slice81", picture());
    QSignalSpy updated(&tool, &CranialPhotoCaptureTool::imageUpdated);
    QSignalSpy listChanged(&tool, &CranialPhotoCaptureTool::customSliceListChanged);
    // An empty sync removes the synced sections and their pictures but leaves confirmed ones
    // alone.
    tool.setSyncedHeadSlicerSlices({});
    EXPECT_EQ(sliceKeys(), QStringList {"slice120"});
    EXPECT_FALSE(tool.hasImage("slice81"));
    // Both removed sections are reported, including slice80, which never had a picture.
    ASSERT_EQ(updated.count(), 2);
    EXPECT_EQ(updated.at(0).at(0).toString(), QStringLiteral("slice81"));
    EXPECT_EQ(listChanged.count(), 1);
    tool.setSyncedHeadSlicerSlices({});
    EXPECT_EQ(listChanged.count(), 2) << "announced even when nothing changed";
}

TEST_F(CranialPhotoCaptureToolTest, SyncedSlicesAreCapturedAtOnceOnlyWhileVisible)
{
    RequestLog log(tool);
    // The panel is hidden, so the new section is remembered but not requested until it is shown.
    tool.setSyncedHeadSlicerSlices({rowAt(90.0)});
    EXPECT_TRUE(log.entries.isEmpty());

    // With all fixed views stored, the synced section is the one picture still missing at show
    // time.
    for (const char* key : {"front", "right", "left", "back", "top"})
        tool.setCapturedImage(key, picture());
    tool.show();
    testsupport::processEventsUntil([&] { return !log.entries.isEmpty(); }, 2000);
    EXPECT_EQ(log.entries, (QStringList {"configure:90", "capture:slice90", "unfocus"}));

    log.entries.clear();
    // On a visible panel the requests leave during the call, without a deferral. Slice 90 still
    // has no picture but isn't asked for again: a sync requests the newly added sections, not all
    // the missing ones.
    tool.setSyncedHeadSlicerSlices({rowAt(90.0), rowAt(150.0)});
    EXPECT_EQ(log.entries, (QStringList {"configure:150", "capture:slice150", "unfocus"}));
}

TEST_F(CranialPhotoCaptureToolTest, ManualPhotosNeedAReadableFileAndAName)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("photo.png");
    ASSERT_TRUE(picture(300, 600).save(good));
    const QString broken = dir.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy changed(&tool, &CranialPhotoCaptureTool::manualPhotoListChanged);
    // The name is asked for only after the file was read, so the first two clicks use up no text
    // answer. The third gets blanks and adds nothing, the fourth gets "Left ear" after trimming,
    // and the fifth finds no answer left, which counts as cancelled.
    dialogs->fileAnswers = {QString(), broken, good, good, good};
    dialogs->textAnswers = {QStringLiteral("   "), QStringLiteral("  Left ear  ")};
    for (int i = 0; i < 5; ++i) // cancelled, unreadable, blank, named, cancelled name
        tool.addPhotoButton->click();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(tool.manualPhotos().size(), 1);
    EXPECT_EQ(tool.manualPhotos().first().key, QStringLiteral("manual_1"));
    EXPECT_EQ(tool.manualPhotos().first().name, QStringLiteral("Left ear"));
    EXPECT_TRUE(tool.hasUnsavedImages());
    // Manual photos are kept apart from the captured views: hasImage doesn't know their keys, and
    // their URL comes from manualImageSource.
    EXPECT_FALSE(tool.hasImage("manual_1"));
    EXPECT_EQ(tool.manualImageSource("manual_1"), QStringLiteral("image://cranialphoto/manual_1?v=1"));
    EXPECT_TRUE(tool.manualImageSource("manual_9").isEmpty());
    EXPECT_EQ(tool.manualPhotoImages().keys(), QStringList {"manual_1"});
    ASSERT_EQ(tool.manualList->count(), 1);
    EXPECT_EQ(tool.manualList->item(0)->text(), QStringLiteral("Left ear"));
    EXPECT_EQ(dialogs->asked.at(0).caption, QStringLiteral("Select Photo"));

    tool.clearAllImages(); // a new scan: the count goes on
    EXPECT_TRUE(tool.manualPhotos().isEmpty());
    dialogs->fileAnswers = {good};
    dialogs->textAnswers = {QStringLiteral("Top")};
    tool.requestManualPhotoAdd();
    ASSERT_EQ(tool.manualPhotos().size(), 1);
    EXPECT_EQ(tool.manualPhotos().first().key, QStringLiteral("manual_2"));

    tool.manualList->setCurrentRow(0);
    EXPECT_TRUE(tool.removePhotoButton->isEnabled());
    tool.removePhotoButton->click();
    EXPECT_TRUE(tool.manualPhotos().isEmpty());
    // Removing the last photo brings the placeholder row back, so the count is 1 again although no
    // photo is left.
    ASSERT_EQ(tool.manualList->count(), 1);
    EXPECT_EQ(tool.manualList->item(0)->text(), QStringLiteral("No manual photos added yet."));
    EXPECT_FALSE(tool.removePhotoButton->isEnabled());
    // The key was removed just above; a second removal must not announce a change.
    const int before = changed.count();
    tool.removeManualPhoto("manual_2");
    EXPECT_EQ(changed.count(), before);
}

TEST_F(CranialPhotoCaptureToolTest, PreviewsOpenOnlyForStoredPictures)
{
    int opened = 0;
    QString title;
    // showPreview runs its own event loop and returns only when the dialog closes, so the closing
    // step has to be queued before the call. The timer then fires inside that loop, finds the
    // visible dialog, notes its title and closes it. Without it the call would never return.
    const auto closeNextPreview = [&] {
        QTimer::singleShot(0, &tool, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<CranialPhotoPreviewDialog*>(w); dialog && dialog->isVisible()) {
                    ++opened;
                    title = dialog->title();
                    dialog->doClose();
                }
        });
    };
    closeNextPreview();
    tool.showPreview("front", "Front"); // nothing stored: returns at once
    // Lets the queued closer run out now, so that it can't fire during the next case.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);

    tool.setCapturedImage("front", picture());
    closeNextPreview();
    tool.showPreview("front", "Front");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, QStringLiteral("Front"));

    // A captured view opens the same preview as a manual photo: a double-click on its picture.
    auto* card = tool.findChild<FocusedPhotoCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->slotKey(), QStringLiteral("front"));
    EXPECT_FALSE(card->previewLabel->toolTip().isEmpty()) << "the gesture is named";
    closeNextPreview();
    // The double-click opens the preview from within the event handler, so this call also blocks
    // until the queued closer has run.
    QTest::mouseDClick(card->previewLabel, Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(title, card->titleLabel->text());
}

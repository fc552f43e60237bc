/*
 * Exercises the save dialog from the pictures given to its constructor to the final upload status.
 * The dialog turns them into card lists, hands the pictures over in uploadRequested, and then
 * waits for its owner to report each card through setCardUploadResult. The overall status is
 * worked out from those reports, and it decides the button text and whether a click outside may
 * close the dialog. Texts are read from the loaded QML, so the tests cover the view as well as the
 * state behind it.
 */
#include "ui/components/tools/CranialSaveToServerDialog.h"

#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QImage picture(int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

HeadSlicerSliceRow slice(int mm)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = mm;
    row.heightMm = mm;
    return row;
}

// Takes one field from a list of maps as text. Booleans turn into "true" or "false", and a missing
// field into an empty string.
QStringList column(const QVariantList& maps, const char* field)
{
    QStringList values;
    for (const QVariant& map : maps)
        values << map.toMap().value(QLatin1String(field)).toString();
    return values;
}

class CranialSaveToServerDialogTest : public ::testing::Test {
protected:
    // The graphics API must be set before the first Quick window is created, and the singletons
    // must be registered before QML that uses them is loaded.
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }

    static QString saveText(CranialSaveToServerDialog& dialog)
    {
        auto* text = dialog.quickWidget()->rootObject()->findChild<QQuickItem*>(QStringLiteral("saveButtonText"));
        return text ? text->property("text").toString() : QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(CranialSaveToServerDialogTest, FixedViewsAlwaysHaveCardsAndSectionsFollowInKeyOrder)
{
    // Keys that are neither a fixed view nor "slice" plus digits get no card, which here drops
    // four of the seven entries. QMap sorts its keys as text, so "slice120" comes before
    // "slice80".
    const QMap<QString, QImage> presets {{"front", picture()}, {"slice120", picture()}, {"slice80", picture()},
                                         {"slice12a", picture()}, {"sliceX", picture()}, {"slice 5", picture()},
                                         {"other", picture()}};
    CranialSaveToServerDialog dialog(presets, {slice(80), slice(120)}, {{"Ear", picture()}, {"Blank", QImage()}});
    EXPECT_EQ(column(dialog.photoCards(), "key"),
              (QStringList {"front", "back", "left", "right", "top", "slice120", "slice80"}));
    EXPECT_EQ(column(dialog.photoCards(), "label"),
              (QStringList {"Front", "Back", "Left", "Right", "Top", "120 mm section", "80 mm section"}));
    EXPECT_EQ(column(dialog.photoCards(), "hasImage"),
              (QStringList {"true", "false", "false", "false", "false", "true", "true"}));
    const QVariantMap back = dialog.photoCards().at(1).toMap();
    EXPECT_TRUE(back.value("imageData").toString().isEmpty());
    EXPECT_EQ(column(dialog.manualCards(), "label"), (QStringList {"Blank", "Ear"}));
    EXPECT_EQ(dialog.manualCount(), 1) << "only manual cards with an image count";
    // The metrics keep the order of the slice list passed in, unlike the cards, which follow the
    // key order.
    EXPECT_EQ(column(dialog.localMetrics(), "mm"), (QStringList {"80", "120"}));

    EXPECT_EQ(dialog.quickWidget()->status(), QQuickWidget::Ready);
    EXPECT_EQ(dialog.width(), 700);
    EXPECT_EQ(saveText(dialog), QStringLiteral("Save"));
}

// The scale is the smaller of 140/width and 90/height. For 1400x450 that is 0.1, giving 140x45;
// for 300x900 it is also 0.1, giving 30x90; 70x45 is enlarged by 2 to 140x90.
TEST_F(CranialSaveToServerDialogTest, ThumbnailsArePngDataUrlsFittedInto140By90)
{
    EXPECT_TRUE(CranialSaveToServerDialog::imageDataUrl(QImage()).isEmpty());
    struct Case { QSize in, out; };
    for (const Case& c : {Case {{1400, 450}, {140, 45}}, Case {{300, 900}, {30, 90}}, Case {{70, 45}, {140, 90}}}) {
        const QString url = CranialSaveToServerDialog::imageDataUrl(picture(c.in.width(), c.in.height()));
        ASSERT_TRUE(url.startsWith("data:image/png;base64,"));
        // 22 is the length of the "data:image/png;base64," prefix checked above.
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
        EXPECT_EQ(decoded.size(), c.out);
    }
}

// Each case uploads three pictures, reports three results and then uploads again. In the second
// case "slice90" fails in the middle, and the later success of "Ear" must not hide that failure.
TEST_F(CranialSaveToServerDialogTest, LastResultSetsTheStatusAndARetrySendsOnlyWhatFailed)
{
    struct Case { bool results[3]; const char* status; };
    for (const Case& c : {Case {{true, true, true}, "success"}, Case {{true, false, true}, "error"}}) {
        CranialSaveToServerDialog dialog({{"front", picture()}, {"slice90", picture()}}, {slice(90)},
                                         {{"Ear", picture()}});
        QSignalSpy sent(&dialog, &CranialSaveToServerDialog::uploadRequested);
        dialog.requestUpload();
        ASSERT_EQ(sent.count(), 1);
        using ImageMap = QMap<QString, QImage>;
        EXPECT_EQ(sent.at(0).at(0).value<ImageMap>().keys(), (QStringList {"front", "slice90"}));
        EXPECT_EQ(sent.at(0).at(1).value<ImageMap>().keys(), QStringList {"Ear"});
        EXPECT_EQ(sent.at(0).at(2).value<QList<HeadSlicerSliceRow>>().size(), 1);
        // Only cards with a picture go to "saving"; the four empty views between them stay blank.
        EXPECT_EQ(column(dialog.photoCards(), "saveStatus"), (QStringList {"saving", "", "", "", "", "saving"}));
        EXPECT_FALSE(dialog.closesOnOutsideClick());
        EXPECT_EQ(saveText(dialog), QStringLiteral("Saving…"));

        const char* keys[] = {"front", "slice90", "Ear"};
        for (int i = 0; i < 3; ++i) {
            // Checked before each report, so two results out of three still leave the dialog
            // uploading.
            EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("uploading")) << i;
            dialog.setCardUploadResult(keys[i], c.results[i]);
        }
        EXPECT_EQ(dialog.uploadStatus(), QLatin1String(c.status));
        EXPECT_TRUE(dialog.closesOnOutsideClick());
        if (!c.results[1])
            EXPECT_EQ(saveText(dialog), QStringLiteral("✗  Error — try again"));

        dialog.requestUpload(); // only the cards that have not succeeded go again
        ASSERT_EQ(sent.count(), 2);
        const auto presets = sent.at(1).at(0).value<ImageMap>();
        // After full success the signal is still sent, but with empty maps; after the failure it
        // carries "slice90" alone.
        EXPECT_EQ(presets.keys(), c.results[1] ? QStringList {} : QStringList {"slice90"});
        EXPECT_TRUE(sent.at(1).at(1).value<ImageMap>().isEmpty());
        EXPECT_EQ(column(dialog.photoCards(), "saveStatus").at(0), QStringLiteral("success"));
    }
}

TEST_F(CranialSaveToServerDialogTest, NothingToSendStillHandsOverTheSlicesAndFinishesAtOnce)
{
    // Slices without any picture are still worth sending, so the signal goes out; with no card to
    // wait for, the status moves on to "success" within the same call.
    CranialSaveToServerDialog dialog({}, {slice(100), slice(140)}, {});
    QSignalSpy sent(&dialog, &CranialSaveToServerDialog::uploadRequested);
    QSignalSpy statusChanged(&dialog, &CranialSaveToServerDialog::uploadStatusChanged);
    dialog.requestUpload();
    ASSERT_EQ(sent.count(), 1);
    using ImageMap = QMap<QString, QImage>;
    EXPECT_TRUE(sent.at(0).at(0).value<ImageMap>().isEmpty());
    EXPECT_EQ(sent.at(0).at(2).value<QList<HeadSlicerSliceRow>>().size(), 2);
    EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("success"));
    EXPECT_EQ(statusChanged.count(), 2); // "uploading", then the result
    EXPECT_EQ(saveText(dialog), QStringLiteral("✓  Saved"));

    // A card still marked failed keeps an empty upload at "error".
    CranialSaveToServerDialog failed({}, {}, {});
    // The dialog has no pictures, so this failed card can't be sent again and its state outlives
    // the upload.
    failed.setCardUploadResult("front", false);
    failed.requestUpload();
    EXPECT_EQ(failed.uploadStatus(), QStringLiteral("error"));
}

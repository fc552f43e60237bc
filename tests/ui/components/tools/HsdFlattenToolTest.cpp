/*
 * Exercises the flatten panel from its buttons and result setters, without generating a real
 * template. The fixture pins language and unit, and small blank images stand in for results. The
 * tests follow the generate request, the conditions for saving, the scaling of the preview and the
 * folding of the advanced settings.
 */
#include "ui/components/tools/HsdFlattenTool.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class HsdFlattenToolTest : public ::testing::Test {
protected:
    // The panel's texts are looked up when it is built, before SetUp.
    static void SetUpTestSuite() { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        useFlattenUnit(QStringLiteral("mm"));
    }
    // The unit lives in QSettings, beyond the life of the fixture, so the inch setting of one test
    // must be undone here.
    void TearDown() override { useFlattenUnit(QStringLiteral("mm")); }
    static void useFlattenUnit(const QString& unit)
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
        ortivex::measure::notifyUnitChanged();
    }

    HsdFlattenTool tool;
};

// A QImage built from a size has uninitialised pixels, so the fill gives it defined content.
QImage flattenTemplate(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST_F(HsdFlattenToolTest, GenerateSendsTheDefaultsInMillimetresWhateverTheUnit)
{
    QSignalSpy generate(&tool, &HsdFlattenTool::generateRequested);
    tool.generateButton()->click();
    // Switching between the two clicks gives one request per unit. The box text changes to inches
    // while the numbers in the request must stay the same, so receivers never have to convert.
    useFlattenUnit(QStringLiteral("in"));
    EXPECT_TRUE(tool.marginSpin()->text().endsWith(" in")) << tool.marginSpin()->text().toStdString();
    tool.generateButton()->click();
    ASSERT_EQ(generate.count(), 2);
    for (const QList<QVariant>& args : generate) {
        const auto params = args[0].value<HsdFlattenGenerateRequestedEvent>();
        EXPECT_DOUBLE_EQ(params.marginMm, 10.0);
        EXPECT_DOUBLE_EQ(params.lineWidthMm, 0.4);
        EXPECT_DOUBLE_EQ(params.contourSmoothMm, 0.4);
        EXPECT_EQ(params.iterations, 40);
    }
    // Unlike the numbers, the caption depends on the unit at the moment of the click. Its
    // placeholders are still open, to be filled once the figures are known.
    EXPECT_EQ(generate[0][0].value<HsdFlattenGenerateRequestedEvent>().captionFormat,
        "%1 × %2 mm  ·  distortion avg %3% / peak %4%  ·  %5 holes");
    EXPECT_EQ(generate[1][0].value<HsdFlattenGenerateRequestedEvent>().captionFormat,
        "%1 × %2 in  ·  distortion avg %3% / peak %4%  ·  %5 holes");
}

TEST_F(HsdFlattenToolTest, SaveNeedsAnImageAndAnIdlePanel)
{
    EXPECT_FALSE(tool.saveButton()->isEnabled());
    // Leaving the busy state must not enable saving by itself; there is still no image to save.
    tool.setBusy(false);
    EXPECT_FALSE(tool.saveButton()->isEnabled());

    // An empty caption keeps the info label hidden instead of leaving a blank row.
    tool.setResult(flattenTemplate(40, 20), QString());
    EXPECT_TRUE(tool.saveButton()->isEnabled());
    EXPECT_TRUE(tool.infoLabel()->isHidden());
    tool.setBusy(true);
    EXPECT_FALSE(tool.saveButton()->isEnabled());
    EXPECT_FALSE(tool.generateButton()->isEnabled());
    EXPECT_FALSE(tool.advancedBox()->isEnabled());
    tool.setBusy(false);
    EXPECT_TRUE(tool.saveButton()->isEnabled());

    // A null image counts as no result even with a caption: the old pixmap goes, the placeholder
    // text returns and saving is blocked.
    tool.setResult(QImage(), QStringLiteral("stale"));
    EXPECT_FALSE(tool.saveButton()->isEnabled());
    EXPECT_TRUE(tool.previewLabel()->pixmap().isNull());
    EXPECT_EQ(tool.previewLabel()->text(), "No template generated yet");
    tool.clearResult();
    EXPECT_TRUE(tool.infoLabel()->text().isEmpty());
    EXPECT_TRUE(tool.image().isNull());
}

TEST_F(HsdFlattenToolTest, PreviewFitsTheLabelWidthAndA260PixelHeight)
{
    tool.previewLabel()->resize(300, 200);
    tool.setResult(flattenTemplate(1000, 2000), QStringLiteral("figures"));
    // The scale is the smaller of 300 / 1000 = 0.3 and 260 / 2000 = 0.13, so the picture becomes
    // 130 by 260. The label's own height of 200 is not a limit.
    EXPECT_EQ(tool.previewLabel()->pixmap().size(), QSize(130, 260));
    EXPECT_TRUE(tool.previewLabel()->text().isEmpty());
    EXPECT_FALSE(tool.infoLabel()->isHidden());
}

TEST_F(HsdFlattenToolTest, AdvancedToggleOpensTheSettings)
{
    QSignalSpy save(&tool, &HsdFlattenTool::saveRequested);
    // The panel is never shown in this test, so isVisible() would be false in both states;
    // isHidden() reports the box's own flag.
    EXPECT_TRUE(tool.advancedBox()->isHidden());
    tool.advancedToggle()->click();
    EXPECT_FALSE(tool.advancedBox()->isHidden());
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::DownArrow);
    tool.advancedToggle()->click();
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::RightArrow);
    EXPECT_EQ(save.count(), 0);
}

/*
 * Drives the head slicer panel without a controller behind it and checks what its tables, buttons
 * and signals do. Rows and values go in through calls such as addSliceRow(), updateSliceRow() and
 * setVolumeRows(), and the shown result is read back from the items of the table models. User
 * actions are row selections and clicks; signal spies record the answers, and for preview and edit
 * mode so do subscribers on an event bus installed for that test. Language and measurement unit
 * are application-wide state, so the fixture sets them before a test and puts the unit back
 * afterwards.
 */
#include "ui/components/tools/HeadSlicerTool.h"

#include "core/EventBus.h"
#include "core/HeadSlicerPanelEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Writes the setting first and notifies second, so that a panel redrawing on the notification
// finds the new unit.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// The panel is a member, so it is constructed before SetUp() runs; the language and unit set there
// reach it as changes, not as its starting values.
class HeadSlicerToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    // The unit is kept in stored settings and would outlast a test that ends in inches.
    void TearDown() override { setUnit("mm"); }

    // item() returns null for a cell that was never filled, so these helpers need an existing row;
    // check the row count first where that is in doubt.
    QString sliceText(int row, int col) const { return tool.sliceModel->item(row, col)->text(); }
    QString sliceTip(int row, int col) const { return tool.sliceModel->item(row, col)->toolTip(); }
    QString volumeText(int row, int col) const { return tool.volumeModel->item(row, col)->text(); }
    void select(int row) { tool.sliceTable->selectRow(row); }

    HeadSlicerTool tool;
};

} // namespace

TEST_F(HeadSlicerToolTest, LengthTextRoundsThenPicksItsDecimals)
{
    // 12.34 keeps one decimal, 123.456 keeps none and 12.0 loses its zero. 99.996 rounds up to 100
    // before the decimals are chosen, so it reads like any value of that size, and 0.04 rounds
    // down to a plain "0".
    struct Case { double mm; const char* text; };
    for (const Case& c : {Case {99.996, "100"}, Case {12.0, "12"}, Case {12.34, "12.3"}, Case {123.456, "123"},
                          Case {0.04, "0"}, Case {-12.34, "-12.3"}})
        EXPECT_EQ(HeadSlicerTool::formatLength(c.mm), c.text) << c.mm;
    setUnit("in");
    // The argument is in millimetres whatever the unit: 254 / 25.4 = 10.
    EXPECT_EQ(HeadSlicerTool::formatLength(254.0), "10");
}

TEST_F(HeadSlicerToolTest, RowsAreKnownByHeightWithinAThousandth)
{
    tool.addSliceRow(45.0);
    // 0.0004 from the first height, so it counts as the same row; 45.002 is 0.002 away and gets
    // its own.
    tool.addSliceRow(45.0004);
    EXPECT_EQ(tool.sliceModel->rowCount(), 1);
    tool.addSliceRow(45.002);
    tool.addSliceRow(20.0);
    // Heights are kept in ascending order: 20 was added last and comes first.
    EXPECT_EQ(tool.sliceHeights(), (QList<double>{20.0, 45.0, 45.002}));
    EXPECT_EQ(sliceText(0, 0), "45");
    // A new row shows dashes for its measurements until updateSliceRow() fills them.
    EXPECT_EQ(sliceText(0, 3), "-");

    tool.updateSliceRow(77.0, 1, 2, 3, 4, 5, 6, 300); // no such row
    tool.removeSliceRow(77.0);
    EXPECT_EQ(tool.sliceModel->rowCount(), 3);
    // 45.0009 is 0.0009 from 45.0 but 0.0011 from 45.002, so the first of the two goes and its
    // near neighbour stays.
    tool.removeSliceRow(45.0009);
    EXPECT_EQ(tool.sliceHeights(), (QList<double>{20.0, 45.002}));
}

TEST_F(HeadSlicerToolTest, CellsShowValuesErrorsAndFollowTheUnit)
{
    tool.addSliceRow(254.0);
    // Seven values follow the height and fill columns 1 to 7. The last one, 99.9, is judged
    // unreliable and shown as a red "Error" whose tooltip gives the reason.
    tool.updateSliceRow(254.0, 254.0, 120.0, 150.5, 149.0, 110.0, 180.0, 99.9);
    EXPECT_EQ(sliceText(0, 1), "254");
    EXPECT_EQ(sliceTip(0, 1), "254.00 mm");
    EXPECT_EQ(sliceText(0, 7), "Error");
    EXPECT_EQ(tool.sliceModel->item(0, 7)->foreground().color(), QColor("#dc2626"));
    EXPECT_TRUE(sliceTip(0, 7).startsWith("Slice contour is unreliable"));

    // Three heights bound two ranges, so one volume does not match them and the table stays empty
    // instead of being half filled.
    tool.setVolumeRows({10, 20, 30}, {1000}, {}, {}, {}, {});
    EXPECT_EQ(tool.volumeModel->rowCount(), 0);
    tool.setVolumeRows({10, 20, 30}, {1000, 2500}, {250}, {250}, {250}, {250});
    ASSERT_EQ(tool.volumeModel->rowCount(), 2);
    EXPECT_EQ(volumeText(0, 0), QString::fromUtf8("10\u201320"));
    EXPECT_EQ(tool.volumeModel->item(0, 0)->toolTip(), QString::fromUtf8("10.00 \u2013 20.00 mm"));
    // Volumes come in as mm³ and are shown in cm³: 1000 becomes 1.00, 2500 becomes 2.50 and the
    // quadrant's 250 becomes 0.25.
    EXPECT_EQ(volumeText(0, 1), "1.00");
    EXPECT_EQ(volumeText(1, 1), "2.50");
    EXPECT_EQ(volumeText(0, 2), "0.25");
    EXPECT_EQ(volumeText(1, 2), "-"); // short quadrant list

    // The cells are converted again from their stored values, with no new call to fill them: 254
    // mm now reads 10.
    setUnit("in");
    EXPECT_EQ(sliceText(0, 0), "10");
    // The height cell has no tooltip, unlike the measured cell next to it.
    EXPECT_TRUE(sliceTip(0, 0).isEmpty());
    EXPECT_EQ(sliceText(0, 1), "10");
    EXPECT_EQ(sliceTip(0, 1), "10.00 in");
    EXPECT_EQ(sliceText(0, 7), "Error"); // never had a value
    EXPECT_TRUE(tool.sliceModel->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString().contains("(in)"));
    // 1000 mm³ is about 0.06 in³; the test checks just that the text has changed.
    EXPECT_NE(volumeText(0, 1), "1.00");

    setUnit("mm");
    tool.updateSliceRow(254.0, 254.0, 120.0, 150.5, 149.0, 110.0, 180.0, 350.0);
    EXPECT_EQ(sliceText(0, 7), "350");
    // A good value after an error must also remove the red; with no foreground set, the view falls
    // back to its normal text colour.
    EXPECT_FALSE(tool.sliceModel->item(0, 7)->data(Qt::ForegroundRole).isValid());
}

// Every header is a word of the panel's language, and each unit is named
// once: the lengths in the measurements' title, the range and the volume in
// their own headers, never again beside the height field that shows it.
TEST_F(HeadSlicerToolTest, HeadersAreTranslatedWordsThatNameEachUnitOnce)
{
    struct Case {
        const char* language;
        const char* title;
        const char* range;
        const char* volume;
        const char* height;
    };
    const Case cases[] = {
        {"tr", "Ölçümler (mm)", "Aralık (mm)", "Hacim (cm³)", "Z yüksekliği"},
        {"en", "Measurements (mm)", "Range (mm)", "Volume (cm³)", "Z height"},
        {"it", "Misure (mm)", "Intervallo (mm)", "Volume (cm³)", "Altezza Z"},
    };
    for (const Case& c : cases) {
        QmlBridge::instance()->setLanguage(QString::fromLatin1(c.language));
        // A new panel for each language checks the texts it is built with, not those of the
        // fixture's older panel.
        HeadSlicerTool panel;
        const auto header = [](QStandardItemModel* model, int column) {
            return model->headerData(column, Qt::Horizontal).toString();
        };
        QString title;
        // The title belongs to the group box that encloses the slice table, so it is found by
        // ancestry and not by its text.
        for (QGroupBox* group : panel.findChildren<QGroupBox*>())
            if (group->isAncestorOf(panel.sliceTable))
                title = group->title();
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(header(panel.volumeModel, 0), QString::fromUtf8(c.range)) << c.language;
        EXPECT_EQ(header(panel.volumeModel, 1), QString::fromUtf8(c.volume)) << c.language;
        QStringList sliceHeaders;
        for (int column = 0; column < panel.sliceModel->columnCount(); ++column)
            sliceHeaders << header(panel.sliceModel, column);
        EXPECT_FALSE(sliceHeaders.join(' ').contains(QStringLiteral("mm")))
            << c.language << ": named in the title";
        // One pass does two checks: some label must be the height caption, and no label may repeat
        // the unit in brackets.
        bool heightLabel = false;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            heightLabel = heightLabel || label->text() == QString::fromUtf8(c.height);
            EXPECT_FALSE(label->text().contains(QStringLiteral("(mm)")))
                << c.language << ": \"" << label->text().toStdString() << "\" repeats the field's unit";
        }
        EXPECT_TRUE(heightLabel) << c.language;
    }
    // English has to be back before the fixture's panel is compared with English headers below.
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));

    setUnit("in"); // the units follow the measurement unit
    EXPECT_EQ(tool.volumeModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Range (in)"));
    EXPECT_EQ(tool.volumeModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Volume (in³)"));
    bool titled = false;
    for (QGroupBox* group : tool.findChildren<QGroupBox*>())
        titled = titled || group->title() == QStringLiteral("Measurements (in)");
    EXPECT_TRUE(titled);
}

TEST_F(HeadSlicerToolTest, PreviewAndEditFollowSelectionAndFocus)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    QList<double> previews;
    QList<bool> edits;
    // The handlers refer to the two local lists, so the bus must not outlive this function as the
    // shared instance.
    bus->subscribe<HeadSlicerSlicePreviewToggledEvent>([&](const auto& e) { previews << e.z; });
    bus->subscribe<HeadSlicerEditModeChangedEvent>([&](const auto& e) { edits << e.enabled; });
    QSignalSpy focus(&tool, &HeadSlicerTool::focusSliceRequested);
    QSignalSpy unfocus(&tool, &HeadSlicerTool::unfocusSliceRequested);
    QSignalSpy editMode(&tool, &HeadSlicerTool::headSlicerEditModeToggled);
    QSignalSpy remove(&tool, &HeadSlicerTool::removeLayerRequested);

    tool.addSliceRow(30.0);
    tool.addSliceRow(60.0);
    EXPECT_FALSE(tool.previewButton->isEnabled());
    EXPECT_FALSE(tool.editCheck->isEnabled());
    // setChecked() also works on a disabled box, so the panel itself has to take the tick back,
    // and without a signal.
    tool.editCheck->setChecked(true); // nothing selected or focused
    EXPECT_FALSE(tool.editCheck->isChecked());
    EXPECT_EQ(editMode.size(), 0);

    select(0);
    EXPECT_TRUE(tool.previewButton->isEnabled() && tool.deleteButton->isEnabled());
    tool.previewButton->click();
    EXPECT_DOUBLE_EQ(tool.focusedZ(), 30.0);
    EXPECT_TRUE(tool.previewButton->isChecked());
    // The button is checked while the selected row is the focused one. Selecting another row
    // unchecks it but leaves the focus alone: no -1 appears between 30 and 60 in the previews.
    select(1);
    EXPECT_FALSE(tool.previewButton->isChecked());
    tool.previewButton->click(); // another row: the focus moves
    EXPECT_DOUBLE_EQ(tool.focusedZ(), 60.0);
    tool.previewButton->click(); // the focused row: focus off
    // A negative height stands for "no focus"; the bus receives -1 for it.
    EXPECT_LT(tool.focusedZ(), 0.0);
    EXPECT_EQ(focus.size(), 2);
    EXPECT_EQ(unfocus.size(), 1);
    EXPECT_EQ(previews, (QList<double>{30.0, 60.0, -1.0}));

    // A focused slice and no selection: Edit keeps that focus.
    tool.setFocusedZ(30.0);
    // Edit needs a selection or a focus, and here the focus on 30 alone is enough.
    tool.sliceTable->clearSelection();
    tool.editCheck->setChecked(true);
    EXPECT_DOUBLE_EQ(tool.focusedZ(), 30.0);
    // Still the two requests from the clicks: neither setFocusedZ() nor Edit asks for the focus
    // again.
    EXPECT_EQ(focus.size(), 2);
    EXPECT_EQ(editMode.size(), 1);
    // A shift of 0.00005 is taken as the same slice, so the stored height stays exactly 30 and
    // does not drift.
    tool.setFocusedZ(30.00005);
    EXPECT_DOUBLE_EQ(tool.focusedZ(), 30.0);
    tool.setFocusedZ(-1.0); // losing the focus ends editing silently
    EXPECT_FALSE(tool.editCheck->isChecked());
    EXPECT_EQ(editMode.size(), 1);
    EXPECT_EQ(edits, QList<bool>{true});

    select(1);
    tool.deleteButton->click();
    ASSERT_EQ(remove.size(), 1);
    EXPECT_DOUBLE_EQ(remove[0][0].toDouble(), 60.0);
    EXPECT_EQ(tool.sliceModel->rowCount(), 2); // the controller removes it
    // Taken away while the captured lists still exist; the reset below then runs without a bus.
    EventBus::SetInstance(nullptr);

    tool.resetSlices();
    EXPECT_EQ(tool.sliceModel->rowCount(), 0);
    EXPECT_FALSE(tool.previewButton->isEnabled());
}

TEST_F(HeadSlicerToolTest, EachShowAsksForAutomaticSlicesAfterwards)
{
    QSignalSpy autoSlices(&tool, &HeadSlicerTool::autoSlicesRequested);
    tool.show();
    // The request is not sent from within show() but on a later turn of the event loop, so the
    // count is still 0 here. Hiding and showing again brings a second request.
    EXPECT_EQ(autoSlices.size(), 0);
    QCoreApplication::processEvents();
    tool.hide();
    tool.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(autoSlices.size(), 2);

    QSignalSpy coordinates(&tool, &HeadSlicerTool::showCoordinateAxesToggled);
    // Setting the state from code updates the button but sends no signal, so the caller does not
    // get its own change back.
    tool.setCoordinatesChecked(true);
    EXPECT_TRUE(tool.coordinatesButton->isChecked());
    EXPECT_EQ(coordinates.size(), 0);
    tool.setBusyText("Adding");
    EXPECT_FALSE(tool.busyLabel->isHidden());
    // An empty text is the way to hide the busy label.
    tool.setBusyText({});
    EXPECT_TRUE(tool.busyLabel->isHidden());
}

TEST_F(HeadSlicerToolTest, TheNotAlignedWarningShowsUntilTheHeadIsAligned)
{
    // Hides the fixture's member on purpose of scope: this panel is built after SetUp(), so its
    // warning is looked up in the language set there.
    HeadSlicerTool tool;
    ASSERT_NE(tool.alignmentWarning, nullptr);
    // The panel is not shown here, so isVisible() would be false either way; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(tool.alignmentWarning->isHidden());
    EXPECT_EQ(tool.alignmentWarning->text(), Lang::tr("hs_warn_head_not_aligned"));
    tool.setHeadAligned(true);
    EXPECT_TRUE(tool.alignmentWarning->isHidden());
    // Alignment can be lost again, and the warning has to come back with it.
    tool.setHeadAligned(false);
    EXPECT_FALSE(tool.alignmentWarning->isHidden());
}

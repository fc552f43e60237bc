// The scan-date field takes a typed date section by section and keeps to its
// range, and its calendar draws its days in a colour apart from its ground in
// both themes.

#include "compare/ScanDateEdit.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

namespace scandateedit {

/// Types `text` into the field as a user does: the dialog shown, the field
/// focused (which selects its day).
void typeInto(QWidget& window, QDateEdit* edit, const QString& text)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Enter);
}

/// The digits of `date` in the field's order (each section moves on to the
/// next once full).
QString digitsOf(const QDate& date)
{
    return date.toString(Lang::tr("ui_date_format")).remove(QRegularExpression(QStringLiteral("[^0-9]")));
}

TEST(ScanDateEditTest, ATypedDateIsTaken)
{
    QWidget window;
    QDateEdit* edit = makeScanDateEdit(&window, QDate(2026, 5, 20), false);
    EXPECT_EQ(edit->date(), QDate(2026, 5, 20));
    EXPECT_EQ(edit->currentSection(), QDateTimeEdit::DaySection);
    EXPECT_TRUE(edit->isEnabled());
    const QDate typed(2025, 3, 7);
    typeInto(window, edit, digitsOf(typed));
    EXPECT_EQ(edit->date(), typed) << edit->text().toStdString();

    // An undated scan starts on today, and a date after today is not taken.
    QWidget other;
    QDateEdit* undated = makeScanDateEdit(&other, QDate(), true);
    EXPECT_EQ(undated->date(), QDate::currentDate());
    typeInto(other, undated, digitsOf(QDate::currentDate().addYears(1)));
    EXPECT_LE(undated->date(), QDate::currentDate());
}

TEST(ScanDateEditTest, TheCalendarIsReadableInBothThemes)
{
    for (const bool dark : {false, true}) {
        QWidget parent;
        QDateEdit* edit = makeScanDateEdit(&parent, QDate(2026, 5, 20), dark);
        QCalendarWidget* calendar = edit->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        calendar->ensurePolished();
        auto* days = calendar->findChild<QAbstractItemView*>();
        ASSERT_NE(days, nullptr);
        days->ensurePolished();
        const QPalette palette = days->palette();
        const QColor ground = palette.color(QPalette::Base);
        const QColor text = palette.color(QPalette::Text);
        // Far apart in lightness: day numbers that read on their ground.
        EXPECT_GT(std::abs(ground.lightness() - text.lightness()), 120)
            << (dark ? "dark" : "light") << " ground " << ground.name().toStdString() << " text "
            << text.name().toStdString();
        EXPECT_EQ(ground.lightness() < 128, dark) << "the calendar follows the theme";
    }
}

} // namespace scandateedit

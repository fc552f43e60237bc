#include "compare/ScanDateEdit.h"

#include "scene/Lang.h"

#include <QCalendarWidget>
#include <QDateEdit>

namespace {

/// The field's and its calendar's colours. The calendar gets its own sheet:
/// it would otherwise take the field's dark background for its grid while
/// its day numbers keep the palette's dark text.
QString sheetOf(bool dark)
{
    struct Colours {
        const char *base, *text, *border, *header, *selection, *selectionText, *disabled;
    };
    const Colours c = dark
        ? Colours {"#0f172a", "#f1f5f9", "#334155", "#1e293b", "#2563eb", "#ffffff", "#475569"}
        : Colours {"#ffffff", "#1e293b", "#cbd5e1", "#f1f5f9", "#2563eb", "#ffffff", "#cbd5e1"};
    return QStringLiteral(
        "QDateEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding:6px 10px;"
        "font-size:13px;}"
        "QCalendarWidget QWidget{background:%1;color:%2;alternate-background-color:%4;}"
        "QCalendarWidget QWidget#qt_calendar_navigationbar{background:%4;}"
        "QCalendarWidget QToolButton{background:%4;color:%2;border:none;padding:4px 8px;font-weight:bold;}"
        "QCalendarWidget QMenu{background:%1;color:%2;}"
        "QCalendarWidget QSpinBox{background:%1;color:%2;border:1px solid %3;}"
        "QCalendarWidget QAbstractItemView{background:%1;color:%2;selection-background-color:%5;"
        "selection-color:%6;outline:0;}"
        "QCalendarWidget QAbstractItemView:disabled{color:%7;}")
        .arg(QLatin1String(c.base), QLatin1String(c.text), QLatin1String(c.border), QLatin1String(c.header),
            QLatin1String(c.selection), QLatin1String(c.selectionText), QLatin1String(c.disabled));
}

} // namespace

QDateEdit* makeScanDateEdit(QWidget* parent, const QDate& date, bool dark)
{
    auto* edit = new QDateEdit(parent);
    edit->setDisplayFormat(Lang::tr("ui_date_format"));
    edit->setMinimumDate(QDate(2000, 1, 1));
    edit->setMaximumDate(QDate::currentDate());
    edit->setDate(date.isValid() ? date : QDate::currentDate());
    edit->setCalendarPopup(true);
    auto* calendar = new QCalendarWidget(edit);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    edit->setCalendarWidget(calendar);
    edit->setStyleSheet(sheetOf(dark));
    calendar->setStyleSheet(sheetOf(dark));
    edit->setCurrentSection(QDateTimeEdit::DaySection);
    edit->setFocus(Qt::OtherFocusReason);
    return edit;
}

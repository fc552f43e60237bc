#pragma once

// The date field of the comparison's scan-date dialog: typed or picked from
// its calendar, in the interface language's date format, between 1 January
// 2000 and today. Main thread only (a widget).

#include <QDate>

class QDateEdit;
class QWidget;

/// A date edit showing `date` (today when invalid), focused on its day so
/// that typing replaces the date section by section, with a calendar whose
/// days, weekdays, month bar and selection read clearly in the light and the
/// dark theme (`dark`). Owned by `parent`.
QDateEdit* makeScanDateEdit(QWidget* parent, const QDate& date, bool dark);

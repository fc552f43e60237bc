#pragma once

#include "ui/dialogs/ReportPreflightIssue.h"

#include <QList>

#include <functional>

class QWidget;

/// The modal pre-check of a cranial report: lists what the report will miss
/// or cannot trust, offers the in-place fixes the caller supports, and lets
/// the user create the report anyway or go back. Main thread only.
class CranialReportPreflightDialog {
public:
    enum Mode : int {
        BeforeReport = 0, ///< shown before a report is created; skipped when no warning is left
        Review = 1 ///< look at the issues only; always shown, never creates a report
    };
    /// What the caller's fix did.
    enum FixResult : int {
        Recheck = 0, ///< dealt with in place: collect again and stay
        Leave = 1 ///< the fix needs the user elsewhere: close, no report
    };

    using Collect = std::function<QList<cranialreport::preflight::Issue>()>;
    using FixFunction = std::function<FixResult(const cranialreport::preflight::Issue&)>;

    /// Shows the issues of `collect` (an empty function gives none) and runs
    /// the dialog modally on `parent`. In BeforeReport mode a list without any
    /// Warning returns true at once, showing nothing. Fix buttons appear only
    /// when `fix` is given, for issues whose fix is not None; after a Recheck
    /// the list is collected and shown again. Returns true only when the user
    /// chose to create the report (BeforeReport mode) and no fix answered
    /// Leave; closing, Escape, the back button and Review mode give false.
    static bool run(
        QWidget* parent, Mode mode, const Collect& collect, const FixFunction& fix, bool darkMode);
};

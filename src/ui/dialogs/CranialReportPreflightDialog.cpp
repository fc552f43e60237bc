/*
 * Shows the issues of a cranial report in a modal dialog and returns whether the report is to be
 * created. run collects the issues, returns early in BeforeReport mode when there is no warning,
 * and otherwise builds the widgets and lets PreflightRun fill the list. A fix button calls the
 * caller's function, then either closes the dialog or collects the issues again and rebuilds the
 * rows. PreflightRun lives on run's stack and holds plain pointers to the widgets, so it is valid
 * only for that one call.
 */
#include "ui/dialogs/CranialReportPreflightDialog.h"

#include "scene/Lang.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using cranialreport::preflight::Issue;

bool anyWarning(const QList<Issue>& issues)
{
    return std::any_of(issues.begin(), issues.end(),
        [](const Issue& issue) { return issue.severity == cranialreport::preflight::Warning; });
}

// Null means the issue gets no button; makeRow checks for it before translating the key.
const char* fixButtonKey(int fix)
{
    switch (fix) {
    case cranialreport::preflight::EnterDate:
        return "cmp_preflight_fix_date";
    case cranialreport::preflight::Align:
        return "cmp_preflight_fix_align";
    case cranialreport::preflight::PatientDetails:
        return "cmp_preflight_fix_patient";
    default:
        return nullptr;
    }
}

// %1 is the window background, %2 the text, %3 the row and button background and %4 the borders;
// the teal accent is the same in both modes. pfRow and pfPrimary must match the object names set
// in makeRow and run.
QString preflightStyleSheet(bool dark)
{
    return QStringLiteral(
        "QDialog{background:%1;color:%2;} QLabel{color:%2;}"
        "QFrame#pfRow{background:%3;border:1px solid %4;border-radius:6px;}"
        "QPushButton{background:%3;color:%2;border:1px solid %4;border-radius:6px;padding:6px 14px;}"
        "QPushButton:hover{border-color:#0f766e;}"
        "QPushButton#pfPrimary{background:#0f766e;color:#ffffff;border:none;}"
        "QScrollArea{border:none;background:transparent;}")
        .arg(dark ? QStringLiteral("#1f2937") : QStringLiteral("#ffffff"),
            dark ? QStringLiteral("#f3f4f6") : QStringLiteral("#1f2937"),
            dark ? QStringLiteral("#111827") : QStringLiteral("#f8fafc"),
            dark ? QStringLiteral("#374151") : QStringLiteral("#e2e8f0"));
}

QString issueRowText(const Issue& issue)
{
    const bool warning = issue.severity == cranialreport::preflight::Warning;
    const QString tag = warning
        ? QStringLiteral("\u26A0 ") + Lang::tr("cmp_preflight_warning") + QLatin1Char(':')
        : QStringLiteral("\u2139 ") + Lang::tr("cmp_preflight_info") + QLatin1Char(':');
    // The label renders this as rich text, so an unescaped angle bracket in an issue text would be
    // read as markup. Passing all three values to one arg call also keeps a "%1" inside an issue
    // text from being substituted.
    return QStringLiteral("<span style=\"color:%1;font-weight:700\">%2</span> %3")
        .arg(warning ? QStringLiteral("#d97706") : QStringLiteral("#0284c7"), tag.toHtmlEscaped(),
            issue.text.toHtmlEscaped());
}

/// The dialog's state for one run.
struct PreflightRun {
    QDialog* dialog = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* primary = nullptr;
    CranialReportPreflightDialog::Collect collect;
    CranialReportPreflightDialog::FixFunction fix;
    QList<Issue> issues;
    bool left = false;

    QList<Issue> collected() const { return collect ? collect() : QList<Issue> {}; }

    // Builds the whole list anew from issues, both for the first showing and after a fix that
    // returns Recheck.
    void fill()
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (issues.isEmpty()) {
            auto* clear = new QLabel(Lang::tr("cmp_preflight_all_clear"));
            clear->setWordWrap(true);
            layout->addWidget(clear);
        }
        for (const Issue& issue : issues)
            layout->addWidget(makeRow(issue));
        layout->addStretch(1);
        // takeWidget hands the old list over to the caller, so it is deleted here; on the first
        // call it returns null and the delete does nothing.
        delete scroll->takeWidget();
        scroll->setWidget(content);
        // Has to follow setWidget, which turns background filling on.
        content->setAutoFillBackground(false); // the dialog's colour shows through
        // primary exists only in BeforeReport mode. Once fixes clear the last warning its text
        // changes, but the dialog still waits for the user's click.
        if (primary)
            primary->setText(
                Lang::tr(anyWarning(issues) ? "cmp_preflight_continue" : "cmp_preflight_continue_ok"));
    }

    QFrame* makeRow(const Issue& issue)
    {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("pfRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        auto* label = new QLabel(issueRowText(issue));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(label, 1);
        const char* key = fixButtonKey(issue.fix);
        // Without a fix function no button is made, so applyFix can call fix unchecked; calling an
        // empty std::function throws.
        if (key && fix) {
            auto* button = new QPushButton(Lang::tr(key));
            button->setObjectName(QStringLiteral("pfFix"));
            button->setCursor(Qt::PointingHandCursor);
            layout->addWidget(button, 0, Qt::AlignVCenter);
            // issue is captured by value, so it stays valid when applyFix replaces the issues
            // list.
            QObject::connect(button, &QPushButton::clicked, dialog, [this, issue] { applyFix(issue); });
        }
        return row;
    }

    void applyFix(const Issue& issue)
    {
        if (fix(issue) == CranialReportPreflightDialog::Leave) {
            left = true;
            dialog->reject();
            return;
        }
        issues = collected();
        // Queued: the clicked button belongs to the list that is replaced.
        QMetaObject::invokeMethod(
            dialog, [this] { fill(); }, Qt::QueuedConnection);
    }
};

} // namespace

bool CranialReportPreflightDialog::run(
    QWidget* parent, Mode mode, const Collect& collect, const FixFunction& fix, bool darkMode)
{
    // Declared before the dialog, so it is destroyed after it and the lambdas' pointer to it stays
    // valid while the dialog exists.
    PreflightRun state;
    state.collect = collect;
    state.fix = fix;
    state.issues = state.collected();
    // Two info issues alone return true at once; one warning among them opens the dialog.
    if (mode == BeforeReport && !anyWarning(state.issues))
        return true;

    QDialog dialog(parent);
    state.dialog = &dialog;
    dialog.setModal(true);
    dialog.setWindowTitle(Lang::tr("cmp_preflight_title"));
    dialog.setMinimumWidth(560);
    dialog.setStyleSheet(preflightStyleSheet(darkMode));

    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    auto* title
        = new QLabel(QStringLiteral("<b>%1</b>").arg(Lang::tr("cmp_preflight_title").toHtmlEscaped()));
    layout->addWidget(title);
    auto* intro = new QLabel(Lang::tr("cmp_preflight_intro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    state.scroll = new QScrollArea;
    state.scroll->setWidgetResizable(true);
    state.scroll->setMinimumHeight(220);
    state.scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(state.scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* dismiss = new QPushButton(Lang::tr(mode == Review ? "cmp_preflight_close" : "cmp_preflight_back"));
    dismiss->setObjectName(QStringLiteral("pfDismiss"));
    QObject::connect(dismiss, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(dismiss);
    if (mode == BeforeReport) {
        state.primary = new QPushButton;
        state.primary->setObjectName(QStringLiteral("pfPrimary"));
        QObject::connect(state.primary, &QPushButton::clicked, &dialog, &QDialog::accept);
        buttons->addWidget(state.primary);
    }
    layout->addLayout(buttons);

    // Comes after scroll and primary are set, since fill writes to both.
    state.fill();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return accepted && mode == BeforeReport && !state.left;
}

/*
 * Lays out a title row with a report menu above an embedded comparison view and relays calls to
 * that view. The constructor creates no children; ensureCompareWorkspace builds the row, styles it
 * and then asks the factory for the view. From then on the view is reached through
 * compareWorkspace(), which gives null once the view's widget is gone, so callers test the result.
 * Menu state is not tracked as scans load: refreshReportMenu reads the scan count when the menu is
 * about to open. darkMode_ may be set before the build, which then applies it to the row and the
 * view.
 */
#include "ui/components/tools/HeadCompareStepTool.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "ui/components/VectorIcons.h"
#include "ui/components/tools/CompareWorkspaceView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <vtkPolyData.h>

namespace {

// Fills five colour slots by theme: %1 background, %2 text, %3 border, %4 disabled text, %5
// separator. The order of the arguments must match that numbering. The selected item's colours are
// fixed and hold in both themes.
QString compareMenuStyle(bool dark)
{
    // The dark colour comes first and the light one second in each pair below.
    const auto pick = [dark](const char* d, const char* l) { return QLatin1String(dark ? d : l); };
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                          "QMenu::item { background: transparent; padding: 7px 22px 7px 14px;"
                          " border-radius: 4px; font-size: 13px; }"
                          "QMenu::item:selected { background: #4a90e2; color: #ffffff; }"
                          "QMenu::item:disabled { color: %4; }"
                          "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }")
        .arg(pick("#1e293b", "#ffffff"), pick("#f1f5f9", "#1e293b"), pick("#334155", "#d7dee8"),
            pick("#64748b", "#94a3b8"), pick("#334155", "#e2e8f0"));
}

const char* const kReportButtonStyle
    = "QToolButton { background: #4a90e2; color: #ffffff; border: 1.5px solid transparent;"
      " border-radius: 8px; padding: 8px 14px; font-size: 13px; font-weight: 600; }"
      "QToolButton:hover { background: #5a9fe5; }"
      "QToolButton:pressed { background: #357abd; }"
      "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center;"
      " right: 4px; }";

} // namespace

HeadCompareStepTool::HeadCompareStepTool(QWidget* parent)
    : QWidget(parent)
{
}

// compareWidget_ is a QPointer, so it clears itself when the view's widget is destroyed. The raw
// compareWorkspace_ is not cleared then, so it must be read through this check once the build is
// done.
CompareWorkspaceView* HeadCompareStepTool::compareWorkspace() const
{
    return compareWidget_ ? compareWorkspace_ : nullptr;
}

void HeadCompareStepTool::ensureCompareWorkspace(EventBus* bus, const std::string& key)
{
    if (isBuilt())
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The row comes first: applyPageStyles skips widgets that are still null, and a set titleRow_
    // is what makes isBuilt() true.
    buildTitleRow();
    applyPageStyles();
    layout->addWidget(titleRow_);

    // The factory can be empty; the stretch added further down then keeps the title row at the top
    // of the page.
    if (const CompareWorkspaceView::Factory& make = CompareWorkspaceView::factory())
        compareWorkspace_ = make(bus, key, this);
    if (compareWorkspace_) {
        compareWidget_ = compareWorkspace_->widget();
        // Passes on a theme that setDarkMode may have stored before the view existed.
        compareWorkspace_->setDarkMode(darkMode_);
        compareWorkspace_->setHeaderVisible(false); // the title row stands in for it
        layout->addWidget(compareWidget_, 1);
    } else {
        layout->addStretch(1);
    }

    // The three actions look the view up when triggered, not when connected, so they do nothing if
    // its widget was destroyed in between.
    connect(singleAction_, &QAction::triggered, this, [this] {
        if (CompareWorkspaceView* view = compareWorkspace())
            view->onExportSinglePdf();
    });
    connect(compareAction_, &QAction::triggered, this, [this] {
        if (CompareWorkspaceView* view = compareWorkspace())
            view->onExportComparePdf();
    });
    connect(followUpAction_, &QAction::triggered, this, [this] {
        if (CompareWorkspaceView* view = compareWorkspace())
            view->onExportLongitudinalPdf();
    });
    // Refreshing on opening means that scans loaded or removed earlier need not notify this page.
    connect(reportMenu_, &QMenu::aboutToShow, this, &HeadCompareStepTool::refreshReportMenu);
}

void HeadCompareStepTool::buildTitleRow()
{
    titleRow_ = new QWidget(this);
    titleRow_->setObjectName(QStringLiteral("headCompareTitleRow"));
    titleRow_->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    auto* navSlot = new QWidget(titleRow_);
    navSlot->setObjectName(QStringLiteral("fullPageNavSlot"));
    auto* navLayout = new QHBoxLayout(navSlot);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(0);
    navSlot->hide();
    row->addWidget(navSlot);

    titleLabel_ = new QLabel(titleRow_);
    row->addWidget(titleLabel_);
    row->addSpacing(12);

    subtitleLabel_ = new QLabel(titleRow_);
    // With Ignored, the length of the text puts no demand on the row's width; the label takes what
    // the other widgets leave.
    subtitleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Its end says where the report is: a narrow row takes it on two lines.
    subtitleLabel_->setWordWrap(true);
    row->addWidget(subtitleLabel_, 1);

    reportButton_ = new QToolButton(titleRow_);
    reportButton_->setObjectName(QStringLiteral("tutorial.headCompare.exportPdfButton"));
    reportButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reportButton_->setPopupMode(QToolButton::InstantPopup);
    reportButton_->setCursor(Qt::PointingHandCursor);
    reportButton_->setIcon(makeIcon(QStringLiteral("document"), Qt::white, 18));
    reportButton_->setIconSize(QSize(18, 18));
    reportButton_->setStyleSheet(QString::fromLatin1(kReportButtonStyle));
    row->addWidget(reportButton_);

    reportMenu_ = new QMenu(reportButton_);
    // Created without text because retranslateTitleRow fills it in below.
    singleAction_ = reportMenu_->addAction(QString());
    compareAction_ = reportMenu_->addAction(Lang::tr("cmp_menu_compare_report"));
    followUpAction_ = reportMenu_->addAction(Lang::tr("cmp_menu_followup_report"));
    singleAction_->setObjectName(QStringLiteral("headCompareMenuSingleReport"));
    compareAction_->setObjectName(QStringLiteral("headCompareMenuCompareReport"));
    followUpAction_->setObjectName(QStringLiteral("headCompareMenuFollowUpReport"));
    reportButton_->setMenu(reportMenu_);
    // Must follow the creation of the labels, the button and singleAction_, which it dereferences
    // without a check.
    retranslateTitleRow();
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this,
        &HeadCompareStepTool::retranslateTitleRow);
}

// Covers the texts that depend on the language alone. The comparison and follow-up entries also
// depend on the scan count, so refreshReportMenu translates them at the next opening.
void HeadCompareStepTool::retranslateTitleRow()
{
    titleLabel_->setText(Lang::tr("dlg_headcompare_title"));
    subtitleLabel_->setText(Lang::tr("dlg_headcompare_subtitle"));
    subtitleLabel_->setToolTip(subtitleLabel_->text());
    reportButton_->setText(Lang::tr("dlg_headcompare_report"));
    singleAction_->setText(Lang::tr("cmp_menu_single_report"));
}

void HeadCompareStepTool::refreshReportMenu()
{
    const CompareWorkspaceView* view = compareWorkspace();
    const int scans = view ? view->loadedScanCount() : 0;
    // A missing view counts as 0 scans. With 0 or 1 both multi-scan entries are disabled and carry
    // the min2 text; with 3 both are enabled and the follow-up text receives the 3. The single
    // report entry is not touched here.
    const bool enough = scans >= 2;
    compareAction_->setEnabled(enough);
    followUpAction_->setEnabled(enough);
    if (!enough) {
        compareAction_->setText(Lang::tr("cmp_menu_compare_report_min2"));
        followUpAction_->setText(Lang::tr("cmp_menu_followup_report_min2"));
        return;
    }
    compareAction_->setText(Lang::tr("cmp_menu_compare_report"));
    followUpAction_->setText(Lang::tr("cmp_menu_followup_report_count").arg(scans));
}

// The null checks let setDarkMode run before the build; ensureCompareWorkspace calls this again
// once the widgets exist.
void HeadCompareStepTool::applyPageStyles()
{
    const bool dark = darkMode_;
    if (reportMenu_)
        reportMenu_->setStyleSheet(compareMenuStyle(dark));
    if (titleRow_)
        titleRow_->setStyleSheet(QStringLiteral("QWidget#headCompareTitleRow { background: %1; }")
                                     .arg(QLatin1String(dark ? "#0f172a" : "#f5f5f5")));
    if (titleLabel_)
        titleLabel_->setStyleSheet(QStringLiteral(
            "QLabel { font-size: 15px; font-weight: 700; color: %1; background: transparent; }")
                                       .arg(QLatin1String(dark ? "#f8fafc" : "#1e293b")));
    if (subtitleLabel_)
        subtitleLabel_->setStyleSheet(
            QStringLiteral("QLabel { font-size: 12px; color: %1; background: transparent; }")
                .arg(QLatin1String(dark ? "#94a3b8" : "#64748b")));
}

void HeadCompareStepTool::setDarkMode(bool dark)
{
    darkMode_ = dark;
    applyPageStyles();
    if (CompareWorkspaceView* view = compareWorkspace())
        view->setDarkMode(dark);
}

void HeadCompareStepTool::setCurrentModel(
    vtkSmartPointer<vtkPolyData> model, const QString& displayName, const QString& filePath)
{
    // The model reference is moved on only if there is a view to take it; otherwise it is released
    // with the parameter.
    if (CompareWorkspaceView* view = compareWorkspace())
        view->adoptMainFlowScan(std::move(model), displayName, filePath);
}

void HeadCompareStepTool::loadScanFile(int slot, const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    if (CompareWorkspaceView* view = compareWorkspace())
        view->loadScanFile(slot, filePath);
}

bool HeadCompareStepTool::hasFirstScan() const
{
    const CompareWorkspaceView* view = compareWorkspace();
    return view && view->hasFirstScan();
}

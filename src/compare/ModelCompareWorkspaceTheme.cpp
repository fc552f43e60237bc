// The comparison workspace's light and dark themes: the colour table and
// the style sheets of the header bar and the panels.

#include "compare/CompareScanView.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/TimelineStrip.h"
#include "scene/Lang.h"
#include "ui/components/PanelTexts.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {

const char* const kPanelAccents[ModelCompareWorkspace::kMaxPanels]
    = {"#3b82f6", "#ef4444", "#22c55e", "#f59e0b", "#8b5cf6"};

/// Colours of one theme (dark / light).
struct CompareColours {
    bool dark;
    QLatin1String pick(const char* d, const char* l) const { return QLatin1String(dark ? d : l); }
    QLatin1String page() const { return pick("#0f172a", "#f8fafc"); }
    QLatin1String card() const { return pick("#1e293b", "#ffffff"); }
    QLatin1String border() const { return pick("#2d3748", "#e2e8f0"); }
    QLatin1String text() const { return pick("#f8fafc", "#1e293b"); }
    QLatin1String muted() const { return pick("#94a3b8", "#64748b"); }
};

QString compareButtonStyle(const CompareColours& c)
{
    return QStringLiteral(
        "QPushButton {  background: %1;  color: %2;  border: 1px solid %3;  border-radius: 6px;"
        "  padding: 4px 14px;  font-size: 12px;  font-weight: 500;}"
        "QPushButton:hover { background: %4; }"
        "QPushButton:disabled { background: %5; color: %6; }")
        .arg(c.pick("#2d3748", "#f1f5f9"), c.pick("#f8fafc", "#374151"), c.pick("#4a5568", "#d1d5db"),
            c.pick("#374151", "#e5e7eb"), c.pick("#1e293b", "#e2e8f0"), c.pick("#64748b", "#adb5bd"));
}

QString compareComboStyle(const CompareColours& c)
{
    return QStringLiteral(
        "QComboBox {  background: %1;  color: %2;  border: 1px solid %3;  border-radius: 6px;"
        "  padding: 4px 10px;  min-width: 110px;  font-size: 12px;}"
        "QComboBox:hover { border-color: %4; }"
        "QComboBox:disabled { background: %5; color: %6; }"
        "QComboBox::drop-down { border: none; width: 20px; }"
        "QComboBox QAbstractItemView {  background: %1;  color: %2;  border: 1px solid %3;"
        "  selection-background-color: %4;}")
        .arg(c.pick("#2d3748", "#ffffff"), c.pick("#f8fafc", "#374151"), c.pick("#4a5568", "#d1d5db"),
            c.pick("#3b82f6", "#cbd5e1"), c.pick("#1e293b", "#e2e8f0"), c.pick("#64748b", "#94a3b8"));
}

} // namespace

void ModelCompareWorkspace::setDarkMode(bool dark)
{
    darkMode_ = dark;
    applyTheme();
    for (const PanelWidgets& p : std::as_const(panels_))
        p.viewport->setDarkMode(dark);
    // The strip is built with the workspace and only shown once a second
    // scan is loaded; it must not keep the theme it was built in.
    if (timelineStrip_)
        timelineStrip_->setDarkMode(dark);
}

void ModelCompareWorkspace::retranslate()
{
    backButton_->setText(Lang::tr("cmp_back_home"));
    titleLabel_->setText(Lang::tr("cmp_title"));
    compareLabel_->setText(Lang::tr("cmp_compare_label"));
    refreshButton_->setText(Lang::tr("update"));
    refreshButton_->setToolTip(Lang::tr("cmp_refresh_tip"));
    reportButton_->setText(Lang::tr("cmp_pdf_report_btn"));
    addPanelButton_->setText(Lang::tr("cmp_add_model"));
    updateAddButton();
    for (int i = 0; i < panelCount(); ++i) {
        const PanelWidgets& p = panels_[i];
        p.titleLabel->setText(scanLabel(i));
        p.cloudButton->setToolTip(Lang::tr("cmp_cloud_btn_tip"));
        p.fileButton->setText(Lang::tr("cmp_file_btn"));
        p.fileButton->setToolTip(Lang::tr("cmp_file_btn_tip"));
        p.removeButton->setText(Lang::tr("remove"));
        paneltexts::showComposed(
            p.removeButton, [=] { return Lang::tr("cmp_remove_scan_tip").arg(i + 1); }, "toolTip");
        p.emptyTitle->setText(Lang::tr(i == 0 ? "cmp_empty_current" : "cmp_empty_compare"));
        if (auto* body = p.emptyState->findChild<QLabel*>(QStringLiteral("meshEmptyBody")))
            body->setText(Lang::tr("cmp_empty_body"));
        p.emptyCloudButton->setText(Lang::tr("cmp_select_model"));
        p.emptyLocalButton->setText(Lang::tr("cmp_from_this_computer"));
        // A download in progress writes its own line when it ends; a panel
        // that never held a scan keeps its first line.
        if (pendingDownloads_.contains(i))
            continue;
        if (!scanSlots_[i].loaded && p.footerInfoLabel->text().isEmpty())
            p.footerNameLabel->setText(Lang::tr("cmp_no_file_selected"));
        else
            updatePanelInfo(i);
    }
    refreshCompareCombos();
    refreshComparisonSummary();
}

void ModelCompareWorkspace::applyTheme()
{
    const CompareColours c {darkMode_};
    setObjectName(QStringLiteral("modelCompareWorkspace"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#modelCompareWorkspace { background: %1; }").arg(c.page()));
    headerBar_->setStyleSheet(
        QStringLiteral("QWidget { background: %1; border-bottom: 1px solid %2; }").arg(c.card(), c.border()));
    headerSeparator_->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border: none; }").arg(c.border()));
    titleLabel_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(c.text()));
    const QString base = compareButtonStyle(c);
    backButton_->setStyleSheet(base);
    compareLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 600; background: transparent; }")
            .arg(c.muted()));
    vsLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 700; background: transparent; }")
            .arg(c.muted()));
    compareComboA_->setStyleSheet(compareComboStyle(c));
    compareComboB_->setStyleSheet(compareComboStyle(c));
    reportButton_->setStyleSheet(base
        + QStringLiteral(
            "QPushButton { background: #2c5a9d; color: #ffffff; border: 1px solid #357abd; }"
            "QPushButton:hover { background: #357abd; }QPushButton:pressed { background: #244a82; }"));
    refreshButton_->setStyleSheet(base
        + QStringLiteral(
            "QPushButton { background: #1e4d35; color: #ffffff; border: 1px solid #276748; }"
            "QPushButton:hover { background: #276748; }QPushButton:pressed { background: #164028; }"
            "QPushButton:disabled { background: #374151; color: #6b7280; border-color: #4b5563; }"));
    addPanelButton_->setStyleSheet(base
        + QStringLiteral("QPushButton { color: %1; }")
              .arg(QLatin1String(kPanelAccents[std::min(panelCount(), kMaxPanels - 1)])));
    for (int i = 0; i < panelCount(); ++i)
        stylePanel(i);
}

void ModelCompareWorkspace::stylePanel(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    const CompareColours c {darkMode_};
    const PanelWidgets& p = panels_[index];
    const QString border = index == activeSlotIndex_
        ? QStringLiteral("2px solid %1").arg(QLatin1String(kPanelAccents[index]))
        : QStringLiteral("1px solid %1").arg(c.border());
    p.frame->setStyleSheet(QStringLiteral("QWidget#%1 { border: %2; border-radius: 8px; background: %3; }")
                               .arg(p.frame->objectName(), border, c.card()));
    const QString panelButton = QStringLiteral(
        "QPushButton {  background: %1; color: %2; border: 1px solid %3;  border-radius: 5px;"
        " padding: 2px 10px; font-size: 11px;}QPushButton:hover { background: %4; }")
                                    .arg(c.pick("#2d3748", "#f1f5f9"), c.pick("#f8fafc", "#374151"),
                                        c.pick("#4a5568", "#d1d5db"), c.pick("#374151", "#e2e8f0"));
    p.fileButton->setStyleSheet(panelButton);
    p.cloudButton->setStyleSheet(panelButton);
    p.removeButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #94a3b8;  border: none; border-radius: 4px;"
        " font-size: 12px; }QPushButton:hover { background: #fee2e2; color: #ef4444; }"));
    const QString footerLabel
        = QStringLiteral("QLabel { color: %1; background: transparent; }").arg(c.muted());
    p.footerNameLabel->setStyleSheet(footerLabel);
    p.footerInfoLabel->setStyleSheet(footerLabel);
    p.titleLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; background: transparent; }")
            .arg(QLatin1String(kPanelAccents[index])));
    const QLatin1String cardBackground = c.pick("rgba(15,23,42,0.86)", "rgba(255,255,255,0.90)");
    const QLatin1String cardBorder = c.pick("rgba(51,65,85,0.9)", "rgba(203,213,225,0.9)");
    p.headerCard->setStyleSheet(QStringLiteral(
        "QWidget#cmpPanelHeader { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                    .arg(cardBackground, cardBorder));
    p.footerCard->setStyleSheet(
        QStringLiteral("QWidget#cmpPanelFooter { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(cardBackground, cardBorder));
    p.emptyState->setStyleSheet(QStringLiteral(
        "QWidget#meshEmptyHint { background: %1; border: 2px dashed %2; border-radius: 10px; }"
        "QLabel#meshEmptyTitle { color: %3; font-size: 16px; font-weight: 700; background: transparent; }"
        "QLabel#meshEmptyBody { color: %4; font-size: 13px; background: transparent; }"
        "QPushButton#meshEmptyCta, QPushButton#meshEmptyLocal {  background: %5; color: %6;"
        " border: 1px solid %7;  border-radius: 8px; padding: 8px 18px; font-size: 13px; font-weight: 600;}"
        "QPushButton#meshEmptyCta:hover, QPushButton#meshEmptyLocal:hover { background: %7; color: %8; }")
                                    .arg(c.pick("#0f172a", "#f1f5f9"), c.pick("#334155", "#cbd5e1"),
                                        c.pick("#e2e8f0", "#1e293b"), c.pick("#94a3b8", "#64748b"),
                                        c.pick("#1e3a5f", "#ffffff"), c.pick("#93c5fd", "#1d4ed8"),
                                        c.pick("#3b82f6", "#93c5fd"), c.pick("#ffffff", "#ffffff")));
}

void ModelCompareWorkspace::setHeaderVisible(bool visible)
{
    // A host's own title row stands in for the back button, the title and the
    // report button; the A/B selectors, the refresh and "Add Model" stay on
    // screen, or a third scan could not be added by mouse.
    for (QWidget* w : std::initializer_list<QWidget*> {backButton_, titleLabel_, reportButton_})
        w->setVisible(visible);
}

bool ModelCompareWorkspace::headerVisible() const
{
    return !backButton_->isHidden();
}

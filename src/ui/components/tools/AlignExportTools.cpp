/*
 * Assembles four small tool panels from shared helpers and forwards their button clicks as
 * signals. Each constructor runs setupUi, which installs the layout through panelLayout and then
 * adds widgets from top to bottom. Where there is a setupConnections, it follows, because it needs
 * the buttons that setupUi created. The panels do no aligning or exporting themselves; that is
 * left to whoever receives the signals.
 */
#include "ui/components/tools/AlignExportTools.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QVBoxLayout* panelLayout(QWidget* panel)
{
    // Passing the panel to the constructor installs this as its layout, which panelButton relies
    // on. Call this once per panel, before any button is made, as Qt does not replace an existing
    // layout.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return layout;
}

/// A panel button: primary or secondary look, an 18-pixel icon, the pointing hand.
QPushButton* panelButton(const char* key, bool primary, const char* icon, QWidget* parent)
{
    QPushButton* button =
        makeToolPanelButton(Lang::tr(key), buttonStyle(primary), icon, primary ? "#3b82f6" : "#64748b", parent);
    // Appends to the parent's layout, so the order of calls is the order on screen. A parent
    // without a layout would be a null dereference here.
    parent->layout()->addWidget(button);
    return button;
}

} // namespace

// ---- AlignTool --------------------------------------------------------------

AlignTool::AlignTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void AlignTool::setupUi()
{
    QVBoxLayout* layout = panelLayout(this);
    activateButton = panelButton("activate_align_tool", false, "align", this);
    activateButton->setProperty("tutorialId", QStringLiteral("tutorial.align.activateButton"));
    flipButton = panelButton("align_flip_180", false, "align", this);
    flipButton->setToolTip(Lang::tr("align_flip_180_tooltip"));
    flipButton->setProperty("tutorialId", QStringLiteral("tutorial.align.flipButton"));
    applyButton = panelButton("apply_align", true, "check", this);
    applyButton->setProperty("tutorialId", QStringLiteral("tutorial.align.applyButton"));
    // The hint text takes the Apply button's own translated label as its argument, so the two
    // cannot drift apart.
    auto* hint = new QLabel(Lang::tr("tut_ue_hint_align").arg(Lang::tr("apply_align")), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    // The stretch comes last and takes up the spare height, keeping the widgets together at the
    // top.
    layout->addStretch();
}

void AlignTool::setupConnections()
{
    connect(activateButton, &QPushButton::clicked, this, &AlignTool::alignActivateRequested);
    connect(flipButton, &QPushButton::clicked, this, &AlignTool::alignFlipRequested);
    connect(applyButton, &QPushButton::clicked, this, &AlignTool::applyAlignRequested);
}

void AlignTool::setAlignActive(bool active)
{
    // Changes only the label; the button stays clickable in both states and emits the same signal,
    // so the receiver has to know whether the tool is already active.
    activateButton->setText(Lang::tr(active ? "align_tool_active" : "activate_align_tool"));
}

// ---- ExportTool -------------------------------------------------------------

ExportTool::ExportTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void ExportTool::setupUi()
{
    QVBoxLayout* layout = panelLayout(this);
    // Added to the layout by hand because it is not made by panelButton; its place before the
    // export button puts it above it.
    smoothing = new SmoothingComponent(this);
    smoothing->setObjectName(QStringLiteral("tutorial.export.smoothingGroup"));
    smoothing->setProperty("tutorialId", QStringLiteral("tutorial.export.smoothingGroup"));
    layout->addWidget(smoothing);
    exportButton = panelButton("export_model_file", true, "export", this);
    exportButton->setProperty("tutorialId", QStringLiteral("tutorial.export.fileButton"));
    pdfButton = panelButton("dlg_export_pdf_output", false, "document", this);
    // An explicit hide persists when the panel itself is shown. The button is fully connected, so
    // making it visible is enough to use it.
    pdfButton->hide();
    layout->addStretch();
}

void ExportTool::setupConnections()
{
    connect(exportButton, &QPushButton::clicked, this, &ExportTool::exportFileRequested);
    // The lambda ignores the checked flag that clicked carries and always sends false.
    connect(pdfButton, &QPushButton::clicked, this, [this] { Q_EMIT exportPdfRequested(false); });
}

// ---- ExportVTPTool ----------------------------------------------------------

ExportVTPTool::ExportVTPTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void ExportVTPTool::setupUi()
{
    QVBoxLayout* layout = panelLayout(this);
    // Uses the same text key as the export button in ExportTool, so a change to that translation
    // affects both panels.
    exportButton = panelButton("export_model_file", true, "export", this);
    layout->addStretch();
}

void ExportVTPTool::setupConnections()
{
    connect(exportButton, &QPushButton::clicked, this, &ExportVTPTool::exportFileRequested);
}

// ---- RegionSelectionTool ----------------------------------------------------

RegionSelectionTool::RegionSelectionTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
}

void RegionSelectionTool::setupUi()
{
    // Must come first: panelButton on the next line looks up the layout installed here.
    QVBoxLayout* layout = panelLayout(this);
    enableButton = panelButton("enable_region_selection", true, "crop", this);
    layout->addStretch();
}

#include "ui/components/tools/ImportTool.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/VectorIcons.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAppliedLookMs = 2500;
constexpr double kAutomaticSpacingMm = 1.2;

struct UnitScale {
    const char* unit;
    double factor;
};
constexpr UnitScale kUnitScales[] = {{"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"m", 1000.0}};

/// "×25.4" or "×25,4": a factor written with the interface language's decimal separator.
QString factorText(double factor)
{
    return QStringLiteral("×") + ortivex::measure::localizeDecimal(QString::number(factor, 'g', 4));
}

QPushButton* panelButton(const QString& text, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(buttonStyle(primary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setIcon(QPushButton* button, const char* name, const char* colour)
{
    button->setIcon(makeIcon(QString::fromLatin1(name), QColor(QString::fromLatin1(colour)), 18));
    button->setIconSize(QSize(18, 18));
}

QString previewButtonStyle(const char* colour, const char* hover)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 6px;"
                          " font-weight: 600; font-size: 11px; padding: 8px 12px; }"
                          "QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(colour), QLatin1String(hover));
}

QString densifyStyle(const char* weight, const char* top, const char* bottom, const char* text, const char* border,
                     const char* hoverTop, const char* hoverBottom, const char* extraHover, const char* disabled)
{
    QString sheet = QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                                   " color: %3; border: %4; border-radius: 6px; font-weight: %5; font-size: 13px;"
                                   " padding: 6px 10px; min-height: 30px; }"
                                   "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                   " stop:0 %6, stop:1 %7);%8 }")
                        .arg(QLatin1String(top), QLatin1String(bottom), QLatin1String(text), QLatin1String(border),
                             QLatin1String(weight), QLatin1String(hoverTop), QLatin1String(hoverBottom),
                             QLatin1String(extraHover));
    sheet += QStringLiteral("QPushButton:disabled { opacity: 0.6;%1 }")
                 .arg(disabled ? QStringLiteral(" color: %1;").arg(QLatin1String(disabled)) : QString());
    return sheet;
}

} // namespace

ImportTool::ImportTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this, [this] {
        refreshDensity();
        refreshTargetLabel(m_densifySlider->value());
    });
}

void ImportTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    layout->addWidget(makeSectionHeader("file_operations", this));
    m_openButton = panelButton(Lang::tr("open_model_file"), true, this);
    m_openButton->setObjectName(QStringLiteral("tutorial.import.openFileButton"));
    m_openButton->setIcon(primaryButtonIcon("folder"));
    m_openButton->setIconSize(QSize(18, 18));
    layout->addWidget(m_openButton);

    m_unitToggle = new QPushButton(QStringLiteral("▸ ") + Lang::tr("import_unit_toggle"), this);
    m_unitToggle->setObjectName(QStringLiteral("tutorial.import.unitToggleButton"));
    m_unitToggle->setFlat(true);
    m_unitToggle->setCheckable(true);
    m_unitToggle->setCursor(Qt::PointingHandCursor);
    m_unitToggle->setToolTip(Lang::tr("import_unit_tip"));
    setDarkMode(false);
    layout->addWidget(m_unitToggle);

    m_unitBox = new QWidget(this);
    auto* unitLayout = new QVBoxLayout(m_unitBox);
    unitLayout->setContentsMargins(4, 0, 4, 4);
    unitLayout->setSpacing(4);
    m_unitInfo = new QLabel(m_unitBox);
    m_unitInfo->setWordWrap(true);
    m_unitInfo->setStyleSheet(QStringLiteral("font-size: 12px; color: #475569;"));
    unitLayout->addWidget(m_unitInfo);
    // Two by two: four in a row are wider than the tool column and push the
    // whole page past its right edge.
    auto* unitGrid = new QGridLayout;
    unitGrid->setSpacing(4);
    for (const UnitScale& scale : kUnitScales) {
        QPushButton* button = panelButton(
            factorText(scale.factor) + QLatin1Char(' ') + QLatin1String(scale.unit), false, m_unitBox);
        button->setCheckable(true);
        button->setProperty("unitFactor", scale.factor);
        const int index = static_cast<int>(m_unitButtons.size());
        unitGrid->addWidget(button, index / 2, index % 2);
        m_unitButtons << button;
    }
    unitLayout->addLayout(unitGrid);
    m_unitUndo = panelButton(Lang::tr("import_unit_undo"), false, m_unitBox);
    m_unitUndo->hide();
    unitLayout->addWidget(m_unitUndo);
    m_unitBox->hide();
    layout->addWidget(m_unitBox);

    layout->addWidget(makeSectionHeader("surface_prep_section", this));
    auto* densityTitle = new QLabel(Lang::tr("densify_section"), this);
    densityTitle->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #475569; padding-top: 4px;"));
    layout->addWidget(densityTitle);
    m_lowWarning = new QLabel(Lang::tr("densify_low_warning"), this);
    m_lowWarning->setWordWrap(true);
    m_lowWarning->setStyleSheet(QStringLiteral("background: #fffbeb; border-left: 3px solid #f59e0b; color: #b45309;"
                                               " font-size: 12px; padding: 6px 10px; border-radius: 4px;"));
    m_lowWarning->hide();
    layout->addWidget(m_lowWarning);
    // The figures wrap: unwrapped, the longest line sets the panel's width and
    // the column cuts every row at its right edge in a narrow window.
    m_currentVertices = new QLabel(this);
    m_currentVertices->setWordWrap(true);
    m_currentVertices->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748b;"));
    m_currentVertices->hide();
    layout->addWidget(m_currentVertices);
    m_targetLabel = new QLabel(this);
    m_targetLabel->setWordWrap(true);
    m_targetLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748b;"));
    layout->addWidget(m_targetLabel);
    m_densifySlider = new QSlider(Qt::Horizontal, this);
    m_densifySlider->setObjectName(QStringLiteral("tutorial.import.densifyTargetSlider"));
    m_densifySlider->setRange(0, 100);
    m_densifySlider->setValue(0);
    m_densifySlider->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_densifySlider);
    refreshTargetLabel(0);

    m_densifyButton = new QPushButton(Lang::tr("apply_densify"), this);
    m_densifyButton->setObjectName(QStringLiteral("tutorial.import.densifyButton"));
    m_densifyButton->setCursor(Qt::PointingHandCursor);
    m_densifyButton->setToolTip(Lang::tr("densify_tooltip"));
    m_badge = new QLabel(QStringLiteral("!"), m_densifyButton);
    m_badge->setFixedSize(22, 22);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("background: #f59e0b; color: white; font-weight: 900; font-size: 13px;"
                                          " border-radius: 11px; border: 2px solid white;"));
    m_badge->setProperty("themeKeepsLook", true);
    m_badge->hide();
    layout->addWidget(m_densifyButton);
    m_densifyNote = new QLabel(this);
    m_densifyNote->setWordWrap(true);
    m_densifyNote->setStyleSheet(QStringLiteral("font-size: 12px; color: #475569; padding: 2px 0;"));
    m_densifyNote->hide();
    layout->addWidget(m_densifyNote);

    m_remesh = new UniformRemeshComponent(this);
    m_remesh->setObjectName(QStringLiteral("tutorial.import.uniformRemeshGroup"));
    layout->addWidget(m_remesh);
    m_smoothing = new SmoothingComponent(this);
    m_smoothing->setObjectName(QStringLiteral("tutorial.import.smoothingGroup"));
    layout->addWidget(m_smoothing);

    layout->addWidget(makeSectionHeader("repair", this));
    m_fillHolesButton = panelButton(Lang::tr("fill_holes"), false, this);
    m_fillHolesButton->setObjectName(QStringLiteral("tutorial.import.fillHolesButton"));
    m_fillHolesButton->setToolTip(Lang::tr("fill_holes_tooltip"));
    setIcon(m_fillHolesButton, "repair", "#64748b");
    layout->addWidget(m_fillHolesButton);
    m_holeStatus = new QLabel(Lang::tr("import_hole_fill_initial"), this);
    m_holeStatus->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748b;"));
    m_holeStatus->hide();
    layout->addWidget(m_holeStatus);
    m_holeProgress = new QProgressBar(this);
    m_holeProgress->setRange(0, 100);
    m_holeProgress->setValue(0);
    m_holeProgress->setTextVisible(false);
    m_holeProgress->setFixedHeight(8);
    m_holeProgress->setStyleSheet(QStringLiteral(
        "QProgressBar { border: none; border-radius: 6px; background: #e2e8f0; height: 8px; }"
        "QProgressBar::chunk { border-radius: 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4f8cff, stop:1 #22c55e); }"));
    m_holeProgress->hide();
    layout->addWidget(m_holeProgress);

    m_previewRow = new QWidget(this);
    m_previewRow->setObjectName(QStringLiteral("tutorial.import.fillHolesPreviewControls"));
    // The status gets its own wrapped line above the buttons: beside them it
    // would push the panel wider than its column.
    auto* previewColumn = new QVBoxLayout(m_previewRow);
    previewColumn->setContentsMargins(0, 8, 0, 8);
    previewColumn->setSpacing(6);
    m_holeLabel = new QLabel(Lang::tr("import_hole_initial"), m_previewRow);
    m_holeLabel->setStyleSheet(QStringLiteral("font-weight: 600; color: #475569;"));
    m_holeLabel->setWordWrap(true);
    previewColumn->addWidget(m_holeLabel);
    auto* previewLayout = new QHBoxLayout;
    previewLayout->setSpacing(6);
    previewColumn->addLayout(previewLayout);
    struct PreviewButton {
        const char* name;
        const char* key;
        const char* colour;
        const char* hover;
        void (ImportTool::*signal)();
    };
    const PreviewButton previewButtons[] = {
        {"tutorial.import.fillHolesApplyButton", "apply_check", "#22c55e", "#16a34a", &ImportTool::fillHolesApplyRequested},
        {"tutorial.import.fillHolesAcceptAllButton", "accept_all", "#3b82f6", "#2563eb",
         &ImportTool::fillHolesAcceptAllRequested},
        {"tutorial.import.fillHolesSkipButton", "skip_arrow", "#64748b", "#475569", &ImportTool::fillHolesSkipRequested},
    };
    for (const PreviewButton& spec : previewButtons) {
        auto* button = new QPushButton(Lang::tr(spec.key), m_previewRow);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(previewButtonStyle(spec.colour, spec.hover));
        connect(button, &QPushButton::clicked, this, spec.signal);
        previewLayout->addWidget(button);
    }
    m_previewRow->hide();
    layout->addWidget(m_previewRow);

    m_manualCleanup = panelButton(Lang::tr("manual_cleanup"), false, this);
    m_manualCleanup->setObjectName(QStringLiteral("tutorial.import.manualCleanupButton"));
    m_manualCleanup->setCheckable(true);
    m_manualCleanup->setToolTip(Lang::tr("manual_cleanup_tooltip"));
    setIcon(m_manualCleanup, "cleanup", "#64748b");
    layout->addWidget(m_manualCleanup);

    layout->addWidget(makeSectionHeader("import_shell_repair_title", this));
    m_shellButton = new QPushButton(this);
    m_shellButton->setObjectName(QStringLiteral("tutorial.import.shellAnalysisButton"));
    m_shellButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_shellButton);
    layout->addStretch();

    m_shellErrorStyle = QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ef4444, stop:1 #b91c1c);"
        " color: white; border: none; border-radius: 6px; font-weight: 700; font-size: 13px; padding: 6px 10px;"
        " min-height: 30px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f87171, stop:1 #dc2626); }"
        "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #b91c1c, stop:1 #991b1b); }");
    applyDensityStyle();
    refreshShellButton();
}

void ImportTool::setupConnections()
{
    connect(m_openButton, &QPushButton::clicked, this, &ImportTool::openFileRequested);
    connect(m_unitToggle, &QPushButton::toggled, this, [this](bool open) {
        m_unitBox->setVisible(open);
        m_unitToggle->setText((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + Lang::tr("import_unit_toggle"));
    });
    for (QPushButton* button : m_unitButtons) {
        connect(button, &QPushButton::clicked, this,
                [this, button] { Q_EMIT unitScaleRequested(button->property("unitFactor").toDouble()); });
    }
    connect(m_unitUndo, &QPushButton::clicked, this, [this] { Q_EMIT unitScaleRequested(1.0); });
    connect(m_densifySlider, &QSlider::valueChanged, this, &ImportTool::refreshTargetLabel);
    connect(m_densifyButton, &QPushButton::clicked, this, &ImportTool::onDensifyClicked);
    connect(m_fillHolesButton, &QPushButton::clicked, this, &ImportTool::repairFillHolesSmoothRequested);
    connect(m_manualCleanup, &QPushButton::toggled, this, &ImportTool::manualCleanupToggled);
    connect(m_shellButton, &QPushButton::clicked, this, [this] { Q_EMIT shellRepairRequested(-1); });
}

// ---- unit scale -------------------------------------------------------------

void ImportTool::setDarkMode(bool dark)
{
    m_unitToggle->setStyleSheet(QStringLiteral("QPushButton { font-size: 12px; color: %1; text-align: left;"
                                               " padding: 2px 4px; border: none; }"
                                               "QPushButton:hover { color: %2; }")
                                    .arg(dark ? QStringLiteral("#94a3b8") : QStringLiteral("#64748b"),
                                        dark ? QStringLiteral("#cbd5e1") : QStringLiteral("#475569")));
}

void ImportTool::setUnitScaleState(double appliedFactor, double autoFactor, double longestExtentMm)
{
    m_appliedFactor = appliedFactor;
    m_autoFactor = autoFactor;
    m_longestExtentMm = longestExtentMm;
    refreshUnits();
    if (autoFactor != 1.0 && !m_unitToggle->isChecked())
        m_unitToggle->setChecked(true);
}

void ImportTool::refreshUnits()
{
    QString info;
    if (m_longestExtentMm > 0)
        info = Lang::tr("import_unit_edge_fmt").arg(ortivex::measure::mm(m_longestExtentMm));
    if (m_autoFactor != 1.0)
        info += QLatin1Char('\n') + Lang::tr("import_unit_auto_fmt").arg(factorText(m_autoFactor).mid(1));
    m_unitInfo->setText(info);
    for (QPushButton* button : m_unitButtons) {
        const QSignalBlocker blocker(button);
        button->setChecked(std::abs(button->property("unitFactor").toDouble() - m_appliedFactor) < 1e-9);
    }
    m_unitUndo->setVisible(m_appliedFactor != 1.0);
}

// ---- density and densify ----------------------------------------------------

QString ImportTool::spacingSuffix(double spacingMm) const
{
    return Lang::tr("import_target_vertex_mm_suffix").arg(ortivex::measure::mmValue(spacingMm));
}

void ImportTool::setMeshDensity(int level, qlonglong vertexCount, double spacingMm)
{
    m_densityLevel = level;
    m_spacingMm = spacingMm;
    if (vertexCount > 0)
        m_vertexCount = vertexCount;
    refreshDensity();
}

void ImportTool::refreshDensity()
{
    if (m_vertexCount < 1 && m_spacingMm <= 0) {
        m_currentVertices->hide();
    } else {
        QString text = m_vertexCount >= 1 ? Lang::tr("import_current_vertex_fmt").arg(ortivex::measure::count(m_vertexCount))
                                          : Lang::tr("import_current_vertex_fmt").arg(QStringLiteral("—"));
        if (m_spacingMm > 0)
            text += spacingSuffix(m_spacingMm);
        m_currentVertices->setText(text);
        m_currentVertices->show();
    }
    if (m_densifyAppliedShown || m_densifyBusy)
        return;
    applyDensityStyle();
    const bool low = m_densityLevel == 1;
    m_lowWarning->setVisible(low);
    if (low)
        paneltexts::showComposed(m_lowWarning, [=, this] {
            return Lang::tr("densify_low_warning")
                + QStringLiteral(" (≈ %1)").arg(ortivex::measure::mm(m_spacingMm));
        });
    m_badge->setVisible(low);
    if (low)
        QTimer::singleShot(0, this, &ImportTool::placeBadge);
}

void ImportTool::applyDensityStyle()
{
    if (m_densityLevel == 1)
        m_densifyButton->setStyleSheet(densifyStyle("700", "#fef3c7", "#fde68a", "#78350f", "1.5px solid #f59e0b",
                                                    "#fde68a", "#fcd34d", "", "#a16207"));
    else if (m_densityLevel == 3)
        m_densifyButton->setStyleSheet(densifyStyle("600", "#dcfce7", "#bbf7d0", "#14532d", "1.5px solid #22c55e",
                                                    "#bbf7d0", "#86efac", "", "#166534"));
    else
        m_densifyButton->setStyleSheet(densifyStyle("600", "#f8fafc", "#e2e8f0", "#475569", "1px solid #cbd5e1",
                                                    "#ffffff", "#f1f5f9", " border-color: #94a3b8;", nullptr));
}

void ImportTool::placeBadge()
{
    m_badge->move(std::max(0, m_densifyButton->width() - m_badge->width() + 6), -6);
    m_badge->raise();
}

qlonglong ImportTool::targetForSliderValue(int v)
{
    if (v <= 0)
        return 0;
    const long long k = std::llround(10.0 * std::pow(100.0, (v - 1) / 99.0));
    if (k < 10)
        return 10000;
    return std::min<qlonglong>(1000 * k, 1000000);
}

void ImportTool::refreshTargetLabel(int sliderValue)
{
    m_targetVertexCount = targetForSliderValue(sliderValue);
    if (m_targetVertexCount == 0) {
        paneltexts::showComposed(m_targetLabel,
            [=] { return Lang::tr("import_target_vertex_auto") + spacingSuffix(kAutomaticSpacingMm); });
        return;
    }
    QString text = Lang::tr("import_target_vertex_fmt").arg(ortivex::measure::count(m_targetVertexCount));
    if (m_spacingMm > 0 && m_vertexCount > 0)
        text += spacingSuffix(m_spacingMm * std::sqrt(double(m_vertexCount) / double(m_targetVertexCount)));
    m_targetLabel->setText(text);
}

void ImportTool::onDensifyClicked()
{
    if (m_densifyClickPending)
        return;
    m_densifyClickPending = true;
    QMetaObject::invokeMethod(this, [this] { m_densifyClickPending = false; }, Qt::QueuedConnection);
    Q_EMIT densifyRequested(m_targetVertexCount);
}

void ImportTool::setFileButtonsEnabled(bool enabled)
{
    m_openButton->setEnabled(enabled);
    m_fillHolesButton->setEnabled(enabled);
    m_manualCleanup->setEnabled(enabled);
}

void ImportTool::setDensifyBusy(bool busy, bool applied, const QString& note)
{
    m_densifyBusy = busy;
    m_densifyNote->setText(note);
    m_densifyNote->setVisible(!busy && !applied && !note.isEmpty());
    if (busy) {
        m_densifyButton->setEnabled(false);
        m_densifyButton->setText(Lang::tr("densify_busy"));
        setFileButtonsEnabled(false);
        return;
    }
    m_densifyButton->setEnabled(true);
    setFileButtonsEnabled(true);
    if (!applied) {
        m_densifyButton->setText(Lang::tr("apply_densify"));
        refreshDensity();
        return;
    }
    m_densifyAppliedShown = true;
    m_densifyButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4ade80, stop:1 #22c55e);"
        " color: white; border: 1.5px solid #15803d; font-weight: 700; font-size: 13px; padding: 6px 10px;"
        " min-height: 30px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #22c55e, stop:1 #16a34a); }"));
    m_densifyButton->setText(Lang::tr("densify_applied"));
    m_badge->hide();
    m_lowWarning->hide();
    m_smoothing->deferRecommendation(kAppliedLookMs);
    if (!m_appliedTimer) {
        m_appliedTimer = new QTimer(this);
        m_appliedTimer->setSingleShot(true);
        connect(m_appliedTimer, &QTimer::timeout, this, &ImportTool::endAppliedLook);
    }
    m_appliedTimer->start(kAppliedLookMs);
}

void ImportTool::endAppliedLook()
{
    m_densifyAppliedShown = false;
    m_densifyButton->setText(Lang::tr("apply_densify"));
    refreshDensity();
}

// ---- hole filling -----------------------------------------------------------

void ImportTool::uncheckManualCleanup()
{
    if (m_manualCleanup->isChecked())
        m_manualCleanup->setChecked(false); // emits manualCleanupToggled(false)
}

void ImportTool::setFillHolesBusy(bool busy)
{
    if (busy)
        uncheckManualCleanup();
    setFileButtonsEnabled(!busy);
    m_holeStatus->setVisible(busy);
    m_holeProgress->setVisible(busy);
}

void ImportTool::setFillHolesProgress(int percent, const QString& message)
{
    m_holeProgress->setValue(std::clamp(percent, 0, 100));
    if (!message.isEmpty())
        m_holeStatus->setText(message);
}

void ImportTool::setFillHolesPreviewMode(bool active)
{
    if (active)
        uncheckManualCleanup();
    setFileButtonsEnabled(!active);
    m_holeStatus->setVisible(active);
    m_holeProgress->hide();
    m_previewRow->hide();
}

void ImportTool::setFillHolesPreviewStatus(int holeIndex, int holeCount, const QString& message)
{
    QString text;
    if (holeCount > 0) {
        text = Lang::tr("import_hole_progress_fmt").arg(std::max(holeIndex, 0)).arg(holeCount);
        if (!message.isEmpty())
            text += QStringLiteral(" - ") + message;
    } else {
        text = message;
    }
    m_holeLabel->setText(text);
    m_holeStatus->setText(text);
}

void ImportTool::setFillHolesPreviewControlsVisible(bool visible)
{
    m_previewRow->setVisible(visible);
    m_holeStatus->setVisible(!visible);
    if (!visible) {
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(FillHolesPreviewControlsHiddenEvent{});
    }
}

// ---- shell analysis ---------------------------------------------------------

void ImportTool::setShellAnalysisState(int state, int code)
{
    m_shellState = state;
    m_shellCode = code;
    m_shellPercent = -1;
    refreshShellButton();
}

void ImportTool::setShellAnalysisProgress(int percent)
{
    if (m_shellState != 1)
        return;
    m_shellPercent = std::clamp(percent, 0, 100);
    refreshShellButton();
}

void ImportTool::refreshShellButton()
{
    QString text;
    QString tip;
    bool error = false;
    bool enabled = true;
    switch (m_shellState) {
    case 0:
        text = Lang::tr("import_shell_analyze_repair");
        tip = Lang::tr("import_shell_idle_tooltip");
        enabled = false;
        break;
    case 1:
        text = m_shellPercent < 0 ? Lang::tr("import_shell_analyzing")
                                  : Lang::tr("import_shell_analyzing_pct_fmt").arg(m_shellPercent);
        tip = Lang::tr("import_shell_loading_tooltip");
        enabled = false;
        break;
    case 2:
        text = Lang::tr("import_shell_analyze_repair");
        tip = Lang::tr("import_shell_clean_tooltip");
        break;
    case 3:
        error = true;
        if (m_shellCode == -2) {
            text = Lang::tr("import_shell_self_intersection_btn");
            tip = Lang::tr("import_shell_self_intersection_tooltip");
        } else {
            text = Lang::tr("import_shell_error_btn");
            const QString recommendation = m_shellCode == 1   ? Lang::tr("import_shell_recommend_b")
                                           : m_shellCode == 0 ? Lang::tr("import_shell_recommend_a")
                                                              : QString();
            tip = Lang::tr("import_shell_dirty_tooltip_fmt").arg(recommendation);
        }
        break;
    default:
        return;
    }
    m_shellButton->setText(text);
    m_shellButton->setToolTip(tip);
    m_shellButton->setEnabled(enabled);
    m_shellButton->setStyleSheet(error ? m_shellErrorStyle : buttonStyle(false));
    setIcon(m_shellButton, "shell", error ? "#ffffff" : "#64748b");
}

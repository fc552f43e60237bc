/*
 * Shows the result of a shell analysis with two repair strategies and records what the user
 * decides. The constructor builds all widgets from the analysis and does not keep it. The slots of
 * the two buttons store the decision before calling accept(), and closing the window otherwise
 * leaves it at None. createDemo builds the same dialog on sample data and then replaces the apply
 * button's connection. The list and the preview actors both treat the shell at index 0 as the main
 * one, so the order of the shells matters.
 */
#include "ui/components/DuplicateShellDialog.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshLoadService.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>

namespace {
// Width of the bar in characters; the shell at index 0 normally fills it.
constexpr int kBarCells = 24;
const char* const kSectionStyle = "color: #5c6675; font-size: 10px; letter-spacing: 1px;";
const char* const kDescriptionStyle = "color: #2c3540; font-size: 12px;";

/// "#  0  [MAIN]  ████░░░  78.0%  ·  78000 face  ·  95000.00 mm²" for shell `index`.
QString shellRowText(const mesh::ShellInfo& shell, std::size_t index, std::int64_t reference)
{
    // The bar is relative to the reference shell, while the percentage is the share stored in the
    // analysis. With a reference of 78000, a shell of 18000 faces gives 18000 * 24 / 78000 = 5.5,
    // so 6 filled cells. At least one cell is filled, so that tiny shells still show a bar.
    const long long filled = std::max<long long>(
        1, std::llround(static_cast<double>(shell.cellCount) * kBarCells / static_cast<double>(reference)));
    const int full = static_cast<int>(std::min<long long>(filled, kBarCells)); // the largest shell comes first
    const QString bar = QString(full, QChar(0x2588)) + QString(std::max(kBarCells - full, 0), QChar(0x2591));
    const char* tag = index == 0 ? "dlg_dupshell_tag_main"
                                 : (shell.insideLargest ? "dlg_dupshell_tag_inner" : "dlg_dupshell_tag_outer");
    // The field widths 3, -3 and 5 pad id, tag and percentage, so the columns line up in the
    // list's monospace font. Longer text is not cut off.
    return QStringLiteral("#%1  [%2]  %3  %4%  \u00b7  %5 face  \u00b7  %6")
        .arg(shell.regionId, 3)
        .arg(Lang::tr(tag), -3)
        .arg(bar)
        .arg(shell.cellFraction * 100.0, 5, 'f', 1)
        .arg(shell.cellCount)
        .arg(ortivex::measure::mm2(shell.surfaceArea));
}

// Follows the same cases as the tag in shellRowText: green for the first shell, red for an
// enclosed one, amber for the others. Keep the two in step.
QColor shellRowColour(const mesh::ShellInfo& shell, std::size_t index)
{
    if (index == 0)
        return QColor(QStringLiteral("#2e7d32"));
    return QColor(shell.insideLargest ? QStringLiteral("#c62828") : QStringLiteral("#b86b00"));
}

QLabel* sectionLabel(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Lang::tr(key), parent);
    label->setStyleSheet(QLatin1String(kSectionStyle));
    return label;
}
} // namespace

DuplicateShellDialog::DuplicateShellDialog(const mesh::ShellAnalysis& result, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                          | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(Lang::tr("dlg_dupshell_title"));
    // Qt deletes the dialog on close, so it must be created with new, never on the stack.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(560, 520);
    setStyleSheet(QStringLiteral("QDialog { background-color: #f8f9fb; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    auto* title = new QLabel(Lang::tr("dlg_dupshell_title"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 2);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #8a6510;"));
    layout->addWidget(title);

    descriptionLabel = new QLabel(this);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setStyleSheet(QLatin1String(kDescriptionStyle));
    QString description = Lang::tr("dlg_dupshell_desc").arg(result.shellCount);
    // The sentence about nested shells is appended only when the analysis found some.
    if (result.hasEnclosedShells)
        description += Lang::tr("dlg_dupshell_desc_nested");
    descriptionLabel->setText(description);
    layout->addWidget(descriptionLabel);

    layout->addWidget(sectionLabel("dlg_dupshell_list_title", this));
    auto* list = new QListWidget(this);
    list->setMaximumHeight(140);
    list->setStyleSheet(QStringLiteral(
        "QListWidget { background: #ffffff; border: 1px solid #c4cad4; color: #2c3540; font-family: monospace; "
        "font-size: 11px; }QListWidget::item { padding: 4px 6px; }QListWidget::item:selected { background: "
        "rgba(74, 144, 194, 0.20); }"));
    list->clear();
    if (!result.shells.empty()) {
        // The first shell sets the scale of the bars. It is raised to at least 1, because
        // shellRowText divides by it and the count could be 0.
        const std::int64_t reference = result.shells.front().cellCount >= 2 ? result.shells.front().cellCount : 1;
        for (std::size_t i = 0; i < result.shells.size(); ++i) {
            // Passing the list as parent appends the item and gives the list ownership of it.
            auto* item = new QListWidgetItem(shellRowText(result.shells[i], i, reference), list);
            item->setForeground(shellRowColour(result.shells[i], i));
        }
    }
    layout->addWidget(list);

    layout->addWidget(sectionLabel("dlg_dupshell_strategy_title", this));
    // Has no parent until addLayout below hands it to the main layout.
    auto* strategies = new QVBoxLayout;
    strategies->setSpacing(2);
    auto* group = new QButtonGroup(this);
    // The button is taken by reference to the pointer, so the call fills the member itself. The
    // ids 0 and 1 are not Choice values; onApplyClicked looks at the buttons' state instead. The
    // group makes the two buttons exclusive.
    const auto addStrategy = [&](QRadioButton*& button, int id, const char* text, const char* tip, const char* desc) {
        button = new QRadioButton(Lang::tr(text), this);
        button->setStyleSheet(QStringLiteral("color: #2c3540;"));
        button->setToolTip(Lang::tr(tip));
        group->addButton(button, id);
        strategies->addWidget(button);
        auto* explanation = new QLabel(Lang::tr(desc), this);
        explanation->setTextFormat(Qt::RichText);
        explanation->setWordWrap(true);
        strategies->addWidget(explanation);
    };
    // Both buttons must exist before the preselection below: removing enclosed shells when there
    // are some, otherwise keeping the largest.
    addStrategy(keepLargestButton, 0, "dlg_dupshell_strategy_a", "dlg_dupshell_strategy_a_tip",
                "dlg_dupshell_strategy_a_desc");
    strategies->addSpacing(6);
    addStrategy(removeEnclosedButton, 1, "dlg_dupshell_strategy_b", "dlg_dupshell_strategy_b_tip",
                "dlg_dupshell_strategy_b_desc");
    (result.hasEnclosedShells ? removeEnclosedButton : keepLargestButton)->setChecked(true);
    layout->addLayout(strategies);

    auto* hint = new QLabel(Lang::tr("dlg_dupshell_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral(
        "background: rgba(33, 100, 175, 0.06); border: 1px solid rgba(33, 100, 175, 0.30); border-radius: 4px; "
        "padding: 8px 10px; color: #2c3540; font-size: 11px;"));
    layout->addWidget(hint);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    skipButton = new QPushButton(Lang::tr("dlg_dupshell_skip"), this);
    skipButton->setToolTip(Lang::tr("dlg_dupshell_skip_tip"));
    applyButton = new QPushButton(Lang::tr("dlg_dupshell_apply"), this);
    // Pressing Enter in the dialog triggers this button.
    applyButton->setDefault(true);
    applyButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #4a90c2; color: #fff; padding: 6px 16px; font-weight: 600; border-radius: 4px; "
        "}QPushButton:hover { background: #5ba3d3; }"));
    buttons->addWidget(skipButton);
    buttons->addWidget(applyButton);
    layout->addLayout(buttons);

    // createDemo disconnects exactly this connection, so keep the two in step when the slot
    // changes.
    connect(applyButton, &QPushButton::clicked, this, &DuplicateShellDialog::onApplyClicked);
    connect(skipButton, &QPushButton::clicked, this, &DuplicateShellDialog::onSkipClicked);
}

void DuplicateShellDialog::onApplyClicked()
{
    // Stored before accept(), which emits finished; a handler reading choice() there would
    // otherwise still see None. Whenever the second strategy is not checked, the result is
    // KeepLargest.
    chosen = (removeEnclosedButton && removeEnclosedButton->isChecked()) ? RemoveEnclosed : KeepLargest;
    accept();
}

void DuplicateShellDialog::onSkipClicked()
{
    // Skipping also ends in accept(), so the dialog's result code does not tell it from a repair;
    // only choice() does.
    chosen = Skip;
    accept();
}

// Returns the dialog without showing it. It deletes itself on close like the normal one, so the
// caller must not keep a plain pointer to it.
DuplicateShellDialog* DuplicateShellDialog::createDemo(QWidget* parent)
{
    mesh::ShellAnalysis sample;
    sample.shellCount = 3;
    sample.hasEnclosedShells = true;
    const auto shell = [](int id, std::int64_t faces, double area, double share, bool inside) {
        mesh::ShellInfo info;
        info.regionId = id;
        info.cellCount = faces;
        info.surfaceArea = area;
        info.cellFraction = share;
        info.insideLargest = inside;
        return info;
    };
    // The face counts add up to 100000, which matches the shares 0.78, 0.18 and 0.04. The second
    // shell is enclosed and the third is not, so each tag and colour appears once.
    sample.shells = {shell(0, 78000, 95000.0, 0.78, false), shell(1, 18000, 21000.0, 0.18, true),
                     shell(2, 4000, 4800.0, 0.04, false)};

    auto* dialog = new DuplicateShellDialog(sample, parent);
    dialog->setWindowTitle(Lang::tr("dlg_dupshell_demo_title"));
    // Disabled buttons keep their state, so the demo shows the enclosed-shell strategy as
    // selected, in line with hasEnclosedShells above.
    dialog->keepLargestButton->setEnabled(false);
    dialog->removeEnclosedButton->setEnabled(false);
    dialog->skipButton->hide();
    dialog->applyButton->setText(Lang::tr("tut_cta_understood"));
    dialog->applyButton->setToolTip(Lang::tr("dlg_dupshell_demo_close_tip"));
    // Without this, onApplyClicked would still run and store RemoveEnclosed, since that button is
    // checked. With a direct connection to accept the choice stays None.
    disconnect(dialog->applyButton, &QPushButton::clicked, dialog, &DuplicateShellDialog::onApplyClicked);
    connect(dialog->applyButton, &QPushButton::clicked, dialog, &QDialog::accept);
    // Replaces the text with the shell count that the constructor has set.
    dialog->descriptionLabel->setText(Lang::tr("dlg_dupshell_demo_desc"));
    dialog->descriptionLabel->setStyleSheet(QStringLiteral(
        "color: #2c3540; font-size: 12px; background: rgba(46, 125, 50, 0.08); border: 1px solid rgba(46, 125, 50, "
        "0.45); border-radius: 4px; padding: 10px 12px;"));
    return dialog;
}

std::vector<vtkSmartPointer<vtkActor>> DuplicateShellDialog::buildShellPreviewActors(vtkPolyData* mesh,
                                                                                     const mesh::ShellAnalysis& result)
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    if (!mesh)
        return actors;
    for (std::size_t j = 0; j < result.shells.size(); ++j) {
        const mesh::ShellInfo& shell = result.shells[j];
        vtkSmartPointer<vtkPolyData> region = mesh::MeshLoadService::extractShellRegion(mesh, shell.regionId);
        // Skipped shells leave no gap in the result, so an actor's position can differ from the
        // shell's index. The colours below still go by the shell's index.
        if (!region || region->GetNumberOfCells() == 0)
            continue;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        // The mapper holds its own reference to the region, which therefore outlives this loop
        // pass.
        mapper->SetInputData(region);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        vtkProperty* property = actor->GetProperty();
        if (j == 0) {
            property->SetColor(0.52, 0.85, 0.61);
        } else if (shell.insideLargest) {
            // Each further shell is darker, until m reaches 1 at index 7. Index 1 gives m = 0.15
            // and the colour (0.8625, 0.37, 0.385); the darkest is (0.65, 0.2, 0.3).
            const double m = std::min(0.15 * static_cast<double>(j), 1.0);
            property->SetColor(0.9 - 0.25 * m, 0.4 - 0.2 * m, 0.4 - 0.1 * m);
        } else {
            // Red stays at 0.9 while green and blue drop, up to index 5. Index 2 gives m = 0.4 and
            // the colour (0.9, 0.64, 0.33).
            const double m = std::min(0.2 * static_cast<double>(j), 1.0);
            property->SetColor(0.9, 0.76 - 0.3 * m, 0.45 - 0.3 * m);
        }
        property->SetAmbient(0.25);
        property->SetDiffuse(0.85);
        property->SetSpecular(0.1);
        // The main shell lets the shells inside it show through; the others are opaque.
        property->SetOpacity(j == 0 ? 0.85 : 1.0);
        actors.push_back(actor);
    }
    return actors;
}

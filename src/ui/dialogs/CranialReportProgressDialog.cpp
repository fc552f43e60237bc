/*
 * Reports how report creation is going in one modal window that switches between busy, success,
 * cloud failure and error. buildLayout creates the widgets once, in the constructor; the show
 * methods then go through showState, which sets the icon, the text and which of the busy bar and
 * the two button rows are visible. finalState_ is false while busy and true after an outcome, and
 * lastPath_ keeps the file that the open buttons act on. Retrying and continuing with the local
 * image are passed on as requests, not handled here.
 */
#include "ui/dialogs/CranialReportProgressDialog.h"

#include "scene/Lang.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPrimaryButtonStyle = QStringLiteral(
    "QPushButton{background:#3b82f6;color:#ffffff;border:none;border-radius:7px;padding:9px 20px;"
    "font-size:12px;font-weight:600;}QPushButton:hover{background:#2563eb;}");
const QString kSecondaryButtonStyle = QStringLiteral(
    "QPushButton{background:#334155;color:#e2e8f0;border:none;border-radius:7px;padding:9px 20px;"
    "font-size:12px;font-weight:600;}QPushButton:hover{background:#475569;}");

QPushButton* progressButton(const char* key, bool primary, const char* objectName)
{
    auto* button = new QPushButton(Lang::tr(key));
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(primary ? kPrimaryButtonStyle : kSecondaryButtonStyle);
    return button;
}

/// A hidden row of two buttons centred between stretches.
QWidget* buttonRow(QPushButton* first, QPushButton* second)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch(1);
    // An explicit hide keeps the row from appearing together with the dialog; showState turns it
    // on when its state needs it.
    row->hide();
    return row;
}

} // namespace

CranialReportProgressDialog::CranialReportProgressDialog(QWidget* parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("cranialReportProgress"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(Lang::tr("cmp_progress_title"));
    setFixedWidth(440);
    // The selector uses the object name set above, so the card style does not spread to child
    // widgets.
    setStyleSheet(QStringLiteral(
        "QDialog#cranialReportProgress{background:#1e293b;border:1px solid #334155;border-radius:12px;}"));
    // The show methods use the labels, bar and rows without checking them, so these must exist
    // before the constructor returns.
    buildLayout();
}

void CranialReportProgressDialog::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QFrame;
    titleBar->setObjectName(QStringLiteral("progressTitleBar"));
    titleBar->setFixedHeight(46);
    titleBar->setStyleSheet(QStringLiteral("QFrame#progressTitleBar{background:#0f172a;"
                                           "border-top-left-radius:12px;border-top-right-radius:12px;}"));
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(18, 0, 12, 0);
    title_ = new QLabel(Lang::tr("cmp_progress_title"));
    title_->setStyleSheet(
        QStringLiteral("color:#f1f5f9;font-size:13px;font-weight:700;background:transparent;"));
    titleLayout->addWidget(title_);
    titleLayout->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("\u2715"));
    close->setObjectName(QStringLiteral("progressClose"));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#94a3b8;font-size:13px;border:none;border-radius:6px;}"
        "QPushButton:hover{background:#ef4444;color:#ffffff;}"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleLayout->addWidget(close);
    outer->addWidget(titleBar);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(14);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setStyleSheet(QStringLiteral("font-size:34px;color:#f1f5f9;background:transparent;"));
    status_ = new QLabel(Lang::tr("cmp_progress_downloading_cloud_images"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    // Plain text keeps file names and error texts from being read as markup, and shows the line
    // breaks that showSuccess puts between names.
    status_->setTextFormat(Qt::PlainText);
    status_->setStyleSheet(QStringLiteral("color:#cbd5e1;font-size:12px;background:transparent;"));
    busyBar_ = new QProgressBar;
    // A range of 0 to 0 makes the bar run without a percentage, as no progress value is given to
    // it.
    busyBar_->setRange(0, 0);
    busyBar_->setFixedHeight(6);
    busyBar_->setTextVisible(false);
    busyBar_->setStyleSheet(QStringLiteral("QProgressBar{background:#334155;border:none;border-radius:3px;}"
                                           "QProgressBar::chunk{background:#3b82f6;border-radius:3px;}"));

    QPushButton* openFile = progressButton("cmp_progress_open_file", true, "openFile");
    QPushButton* openFolder = progressButton("cmp_progress_open_folder", false, "openFolder");
    QPushButton* retry = progressButton("cmp_progress_retry", true, "retry");
    QPushButton* useLocal = progressButton("cmp_progress_continue_local", false, "continueLocal");
    resultRow_ = buttonRow(openFile, openFolder);
    cloudRow_ = buttonRow(retry, useLocal);
    // lastPath_ is read at the click, not captured now, so the buttons follow the latest success.
    // For /out/a.pdf the first opens the file and the second /out.
    connect(openFile, &QPushButton::clicked, this,
        [this] { ortivex::ui::openUrlOnDesktop(QUrl::fromLocalFile(lastPath_)); });
    connect(openFolder, &QPushButton::clicked, this,
        [this] { ortivex::ui::openUrlOnDesktop(QUrl::fromLocalFile(QFileInfo(lastPath_).absolutePath())); });
    connect(retry, &QPushButton::clicked, this, &CranialReportProgressDialog::retryRequested);
    connect(useLocal, &QPushButton::clicked, this, &CranialReportProgressDialog::useLocalImageRequested);

    layout->addWidget(icon_);
    layout->addWidget(status_);
    layout->addWidget(busyBar_);
    layout->addWidget(resultRow_);
    layout->addWidget(cloudRow_);
    outer->addWidget(body);
}

// Sets every variable part except the title, so nothing else from the previous state lingers.
void CranialReportProgressDialog::showState(
    const QString& icon, const QString& status, bool busy, bool result, bool cloud)
{
    icon_->setText(icon);
    status_->setText(status);
    busyBar_->setVisible(busy);
    resultRow_->setVisible(result);
    cloudRow_->setVisible(cloud);
    // Rows that appear or vanish change the needed height; the width stays fixed at 440.
    adjustSize();
}

// Keeps the window title and the label in the drawn title bar equal; titleText reads the label.
void CranialReportProgressDialog::setTitleText(const QString& text)
{
    setWindowTitle(text);
    title_->setText(text);
}

QString CranialReportProgressDialog::titleText() const
{
    return title_->text();
}

void CranialReportProgressDialog::showBusy(const QString& text)
{
    // Also leaves a failed or finished state when work starts again; lastPath_ keeps its value,
    // but the open buttons are hidden.
    finalState_ = false;
    setTitleText(Lang::tr("cmp_progress_title"));
    showState(QStringLiteral("\u21BB"), text, true, false, false); // ↻ and ✓: glyphs the bundled fonts hold
}

void CranialReportProgressDialog::showSuccess(const QString& path)
{
    finalState_ = true;
    lastPath_ = path;
    setTitleText(Lang::tr("cmp_progress_title_done"));
    showState(QStringLiteral("\u2713"), Lang::tr("cmp_progress_pdf_success").arg(QFileInfo(path).fileName()),
        false, true, false);
}

void CranialReportProgressDialog::showSuccess(const QStringList& paths)
{
    // An empty list leaves the current state as it is, busy included.
    if (paths.isEmpty())
        return;
    // Shows the first file completely, so with x.pdf and y.pdf the text set below lists both names
    // on separate lines while the open buttons still act on x.pdf.
    showSuccess(paths.first());
    if (paths.size() < 2)
        return;
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    status_->setText(Lang::tr("cmp_progress_pdfs_created").arg(names.join(QLatin1Char('\n'))));
    // showState sized the window for a single name, so the longer text needs a second pass.
    adjustSize();
}

void CranialReportProgressDialog::showCloudFailure(const QString& name)
{
    finalState_ = true;
    // An empty name selects the general text; the title is left as it was.
    const QString text = name.isEmpty() ? Lang::tr("cmp_progress_cloud_failed")
                                        : Lang::tr("cmp_progress_cloud_failed_for").arg(name);
    showState(QStringLiteral("\u26A0\uFE0F"), text, false, false, true);
}

void CranialReportProgressDialog::showError(const QString& text)
{
    finalState_ = true;
    setTitleText(Lang::tr("hel_report_error_title"));
    // An error offers neither button row; the close button in the title bar remains.
    showState(QStringLiteral("\u26A0\uFE0F"), text, false, false, false);
}

QString CranialReportProgressDialog::statusText() const
{
    return status_->text();
}

QString CranialReportProgressDialog::iconText() const
{
    return icon_->text();
}

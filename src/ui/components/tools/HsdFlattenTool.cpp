/*
 * Builds a page that collects the settings for an unwrap, sends them out as one request and shows
 * the image that comes back. Generate reads the advanced boxes into an event and emits it; the
 * answer arrives through setResult, which keeps the image and fills the preview and the info line.
 * The stored image is the shared state: both setBusy and setResult look at it to decide whether
 * Save is enabled. Saving itself is only a forwarded click, and the receiver can fetch the picture
 * through image().
 */
#include "ui/components/tools/HsdFlattenTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands in for the preview's width in setResult when the label reports zero, since scaling to a
// width of zero would give no picture.
constexpr int kFlattenPreviewFallbackWidth = 320;
constexpr int kFlattenPreviewHeight = 260;
const QString kFlattenMutedStyle = QStringLiteral("color:#64748b;font-size:12px;");

} // namespace

HsdFlattenTool::HsdFlattenTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void HsdFlattenTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* hint = new QLabel(Lang::tr("hsd_flatten_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(kFlattenMutedStyle);
    layout->addWidget(hint);

    generateButton_ = new QPushButton(Lang::tr("hsd_flatten_generate"), this);
    generateButton_->setStyleSheet(buttonStyle(true));
    generateButton_->setCursor(Qt::PointingHandCursor);
    generateButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.flatten.generate"));
    layout->addWidget(generateButton_);

    previewLabel_ = new QLabel(Lang::tr("hsd_flatten_preview_empty"), this);
    previewLabel_->setAlignment(Qt::AlignCenter);
    previewLabel_->setMinimumHeight(180);
    previewLabel_->setStyleSheet(
        QStringLiteral("background:#ffffff;border:1px solid #e2e8f0;border-radius:6px;color:#94a3b8;"));
    previewLabel_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.flatten.preview"));
    // This is the only stretch in the layout, so spare height goes to the preview.
    layout->addWidget(previewLabel_, 1);

    infoLabel_ = new QLabel(this);
    infoLabel_->setWordWrap(true);
    infoLabel_->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;"));
    infoLabel_->hide();
    layout->addWidget(infoLabel_);

    saveButton_ = new QPushButton(Lang::tr("hsd_flatten_save"), this);
    saveButton_->setStyleSheet(buttonStyle(false));
    saveButton_->setCursor(Qt::PointingHandCursor);
    // Stays off until setResult stores an image.
    saveButton_->setEnabled(false);
    saveButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.flatten.save"));
    layout->addWidget(saveButton_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(kFlattenMutedStyle);
    layout->addWidget(statusLabel_);

    advancedToggle_ = makeSectionToggle(Lang::tr("common_advanced_toggle"), this);
    advancedToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    layout->addWidget(advancedToggle_);

    // Hiding this box does not reset its fields: Generate reads them open or closed, so a user who
    // never opens it sends a margin of 10.0, a line width of 0.4, a smoothing of 0.4 and 40
    // iterations.
    advancedBox_ = new QGroupBox(this);
    advancedBox_->setStyleSheet(groupBoxStyle());
    auto* form = new QFormLayout(advancedBox_);
    marginSpin_ = makeLengthSpinBox(0.0, 50.0, 1.0, 1, 10.0, advancedBox_);
    lineWidthSpin_ = makeLengthSpinBox(0.1, 3.0, 0.1, 2, 0.4, advancedBox_);
    contourSmoothSpin_ = makeLengthSpinBox(0.0, 2.0, 0.1, 2, 0.4, advancedBox_);
    contourSmoothSpin_->setToolTip(Lang::tr("hsd_flatten_contour_smooth_tip"));
    iterationsSpin_ = new QSpinBox(advancedBox_);
    iterationsSpin_->setRange(5, 200);
    iterationsSpin_->setSingleStep(5);
    iterationsSpin_->setValue(40);
    form->addRow(Lang::tr("hsd_flatten_margin"), marginSpin_);
    form->addRow(Lang::tr("hsd_flatten_line_width"), lineWidthSpin_);
    form->addRow(Lang::tr("hsd_flatten_contour_smooth"), contourSmoothSpin_);
    form->addRow(Lang::tr("hsd_flatten_iterations"), iterationsSpin_);
    advancedBox_->hide();
    layout->addWidget(advancedBox_);
}

void HsdFlattenTool::setupConnections()
{
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool open) {
        advancedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        advancedBox_->setVisible(open);
    });
    connect(generateButton_, &QPushButton::clicked, this, &HsdFlattenTool::onGenerateClicked);
    connect(saveButton_, &QPushButton::clicked, this, &HsdFlattenTool::saveRequested);
}

// The settings are read at the moment of the click, so later edits do not reach a request already
// sent. The caption format is translated here and travels as UTF-8, which spares the receiver a
// lookup of its own.
void HsdFlattenTool::onGenerateClicked()
{
    HsdFlattenGenerateRequestedEvent params;
    params.marginMm = marginSpin_->value();
    params.lineWidthMm = lineWidthSpin_->value();
    params.contourSmoothMm = contourSmoothSpin_->value();
    params.iterations = iterationsSpin_->value();
    params.captionFormat = Lang::tr("hsd_flatten_caption_fmt").toStdString();
    Q_EMIT generateRequested(params);
}

// Going idle does not enable Save by itself: after clearResult there is no image, and the button
// stays off.
void HsdFlattenTool::setBusy(bool busy)
{
    generateButton_->setEnabled(!busy);
    advancedBox_->setEnabled(!busy);
    saveButton_->setEnabled(!busy && !image_.isNull());
}

void HsdFlattenTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}

// Replaces the previous result as a whole, so an old image or info text never remains beside a new
// one.
void HsdFlattenTool::setResult(const QImage& image, const QString& info)
{
    image_ = image;
    if (image_.isNull()) {
        // A QLabel holds either a picture or a text, and the later call wins, so the text has to
        // be set last here.
        previewLabel_->setPixmap(QPixmap());
        previewLabel_->setText(Lang::tr("hsd_flatten_preview_empty"));
    } else {
        const int width = previewLabel_->width() > 0 ? previewLabel_->width() : kFlattenPreviewFallbackWidth;
        // The order is the reverse of the empty case: setting the text after the pixmap would
        // remove the picture again.
        previewLabel_->setText(QString());
        // Only the preview is scaled; image_ keeps its full size. The picture fits inside the
        // width and 260 pixels of height: at a width of 320, an image of 2000 x 1000 becomes 320 x
        // 160, and one of 1000 x 2000 becomes 130 x 260.
        previewLabel_->setPixmap(QPixmap::fromImage(
            image_.scaled(width, kFlattenPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    infoLabel_->setText(info);
    infoLabel_->setVisible(!info.isEmpty());
    saveButton_->setEnabled(!image_.isNull());
}

void HsdFlattenTool::clearResult()
{
    // Going through setResult also hides the info line and disables Save.
    setResult(QImage(), QString());
}

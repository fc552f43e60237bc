#include "ui/components/tools/FocusedPhotoCard.h"

#include "ui/components/VectorIcons.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/PhotoListWidget.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FocusedPhotoCard::FocusedPhotoCard(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    connect(positionButton, &QPushButton::clicked, this, [this] { Q_EMIT cameraPresetRequested(slotKey_); });
    connect(captureButton, &QPushButton::clicked, this, &FocusedPhotoCard::onCaptureClicked);
}

void FocusedPhotoCard::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    previewLabel = new QLabel(this);
    previewLabel->setFixedSize(160, 160);
    previewLabel->setAlignment(Qt::AlignCenter);
    previewLabel->installEventFilter(this);
    layout->addWidget(previewLabel, 0, Qt::AlignHCenter);

    titleLabel = new QLabel(this);
    titleLabel->setWordWrap(true);
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(titleLabel);

    descriptionLabel = new QLabel(this);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(descriptionLabel);

    layout->addSpacing(8);
    layout->addStretch(1);

    positionButton = new QPushButton(Lang::tr("hs_photo_position"), this);
    positionButton->setObjectName(QStringLiteral("tutorial.cranialCapture.firstCardPoseBtn"));
    positionButton->setStyleSheet(buttonStyle(false));
    positionButton->setCursor(Qt::PointingHandCursor);
    positionButton->setToolTip(Lang::tr("hs_photo_position_tip"));
    layout->addWidget(positionButton);

    captureButton = new QPushButton(this);
    captureButton->setObjectName(QStringLiteral("tutorial.cranialCapture.firstCardCaptureBtn"));
    captureButton->setStyleSheet(buttonStyle(true));
    captureButton->setCursor(Qt::PointingHandCursor);
    // No maximum height below the button sheet's own minimum (34 px and its
    // padding): with the two in conflict the card's size hint left the
    // buttons out and the panel cut the lower one.
    layout->addWidget(captureButton);

    refreshCaptureButton();
    setDarkMode(false);
}

void FocusedPhotoCard::setDarkMode(bool dark)
{
    const PhotoCaptureColours& c = photoCaptureColours(dark);
    previewLabel->setStyleSheet(QStringLiteral("border:1px solid %1; border-radius:4px; background:%2; font-size:48px")
                                    .arg(QLatin1String(c.border), QLatin1String(c.well)));
    titleLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:%1; background:transparent")
                                  .arg(QLatin1String(c.text)));
    descriptionLabel->setStyleSheet(
        QStringLiteral("font-size:10px; color:%1; background:transparent").arg(QLatin1String(c.mutedText)));
    reserveTextHeights();
}

void FocusedPhotoCard::reserveTextHeights()
{
    // The card is never narrower than its picture, so the wrapped texts never
    // need more lines than at that width. Reserving them keeps the buttons
    // inside the panel: the splitter around the card does not pass on
    // height-for-width, and the panel's height is taken from its size hint.
    const int narrowest = previewLabel->width();
    for (QLabel* label : {titleLabel, descriptionLabel}) {
        label->ensurePolished();
        label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(narrowest));
    }
}

void FocusedPhotoCard::setSlot(const QString& key, const QString& title, const QString& description,
                               const QPixmap& pixmap)
{
    slotKey_ = key;
    titleLabel->setText(title);
    descriptionLabel->setText(description);
    reserveTextHeights();
    hasImage_ = !pixmap.isNull();
    if (!hasImage_) {
        previewLabel->setPixmap(photoCameraPixmap(36));
    } else {
        previewLabel->setPixmap(pixmap.scaled(156, 156, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The manual photos open their preview on a double-click; a captured view does the same.
    previewLabel->setToolTip(hasImage_ ? Lang::tr("hs_photo_preview_tip") : QString());
    previewLabel->setCursor(hasImage_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshCaptureButton();
}

bool FocusedPhotoCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewLabel && event->type() == QEvent::MouseButtonDblClick && hasImage_
        && !slotKey_.isEmpty()) {
        Q_EMIT previewRequested(slotKey_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusedPhotoCard::refreshCaptureButton()
{
    captureButton->setText(Lang::tr(hasImage_ ? "hs_photo_retake" : "hs_photo_capture"));
    captureButton->setIcon(makeIcon(QLatin1String(hasImage_ ? "retake" : "camera"), Qt::white, 16));
    captureButton->setToolTip(Lang::tr(hasImage_ ? "hs_photo_retake_tip" : "hs_photo_capture_tip"));
}

void FocusedPhotoCard::onCaptureClicked()
{
    if (slotKey_.isEmpty())
        return;
    if (hasImage_)
        Q_EMIT retakeRequested(slotKey_);
    else
        Q_EMIT captureRequested(slotKey_);
}

/*
 * Turns the captured images into card lists once, in the constructor, then tracks each upload run
 * over them. requestUpload stages the cards, counts them in pending and emits their images; every
 * answer through setCardUploadResult counts one down, and finishUpload settles the overall status
 * at zero. The scene gets the cards as variant maps built afresh on each read, so a changed card
 * must be followed by photoCardsChanged. Preset and manual cards sit in two lists but share the
 * pending count and the anyFailed flag.
 */
#include "ui/components/tools/CranialSaveToServerDialog.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QBuffer>
#include <QQuickWidget>

namespace {

struct PhotoDirection {
    const char* key;
    const char* label;
};

// The order here is the order of the first five cards; section cards follow them.
constexpr PhotoDirection kPhotoDirections[] = {
    {"front", "hel_photo_dir_front"}, {"back", "hel_photo_dir_back"}, {"left", "hsd_hinge_side_left"},
    {"right", "hsd_hinge_side_right"}, {"top", "hel_photo_dir_top"},
};

// kSuccess and kError serve both as a card's saveStatus and as the overall status. kSaving is for
// cards only; the dialog itself says "uploading".
const QString kSaving = QStringLiteral("saving");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");

PhotoCard makeCard(const QString& key, const QString& label, const QImage& image, bool manual)
{
    return PhotoCard {key, label, image, manual, QString(), CranialSaveToServerDialog::imageDataUrl(image)};
}

/// Whether `key` is "slice" followed by nothing but a decimal integer (an
/// optional minus sign and ASCII digits that fit an int); sets the number.
bool sectionHeight(const QString& key, int* heightMm)
{
    if (!key.startsWith(QLatin1String("slice")))
        return false;
    const QString rest = key.mid(5);
    const int digitsFrom = rest.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (rest.size() <= digitsFrom)
        return false;
    // toInt alone would also take a plus sign or surrounding spaces, so the characters are checked
    // first. "slice-5" passes and gives -5.
    for (int i = digitsFrom; i < rest.size(); ++i)
        if (rest.at(i) < QLatin1Char('0') || rest.at(i) > QLatin1Char('9'))
            return false;
    // Turns false when the digits overflow an int, as in "slice99999999999".
    bool ok = false;
    *heightMm = rest.toInt(&ok, 10);
    return ok;
}

QVariantList cardMaps(const QList<PhotoCard>& cards)
{
    QVariantList list;
    for (const PhotoCard& card : cards)
        list << QVariantMap {{QStringLiteral("key"), card.key},
                             {QStringLiteral("label"), card.label},
                             {QStringLiteral("imageData"), card.imageData},
                             {QStringLiteral("hasImage"), !card.image.isNull()},
                             {QStringLiteral("saveStatus"), card.saveStatus}};
    return list;
}

} // namespace

CranialSaveToServerDialog::CranialSaveToServerDialog(const QMap<QString, QImage>& presetImages,
                                                     const QList<HeadSlicerSliceRow>& metrics_,
                                                     const QMap<QString, QImage>& manualImages, QWidget* parent)
    : AppDialog(parent)
    , metrics(metrics_)
{
    for (const PhotoDirection& direction : kPhotoDirections) {
        const QString key = QString::fromLatin1(direction.key);
        // value() yields a null image for a view that was not captured, so its card still appears,
        // with hasImage false.
        cards << makeCard(key, Lang::tr(direction.label), presetImages.value(key), false);
    }
    // The map runs in text order of the keys, so "slice100" comes before "slice80". The fixed
    // views fail sectionHeight and are not added twice.
    for (auto it = presetImages.cbegin(); it != presetImages.cend(); ++it) {
        int height = 0;
        if (!sectionHeight(it.key(), &height))
            continue;
        const QString label
            = Lang::tr("hel_photo_slice_title_fmt").arg(ortivex::measure::lengthValue(height, 0));
        cards << makeCard(it.key(), label, it.value(), false);
    }
    for (auto it = manualImages.cbegin(); it != manualImages.cend(); ++it)
        manuals << makeCard(it.key(), it.key(), it.value(), true);

    // Built after the lists are filled: the constructor emits no photoCardsChanged that could
    // refresh a scene which had read them earlier.
    quickWidget_ = buildQmlCard(QStringLiteral("qrc:/src/ui/components/tools/CranialSaveToServerDialog.qml"), true);
    // The scene's own size (adjustSize would cap it at two thirds of a small screen).
    resize(sizeHint());
    centreOnParentOrScreen();
}

QString CranialSaveToServerDialog::imageDataUrl(const QImage& image)
{
    if (image.isNull())
        return {};
    // A 280 × 280 image becomes 90 × 90; a 70 × 45 one is enlarged to 140 × 90.
    const QImage thumb = image.scaled(140, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QVariantList CranialSaveToServerDialog::photoCards() const { return cardMaps(cards); }

QVariantList CranialSaveToServerDialog::manualCards() const { return cardMaps(manuals); }

QVariantList CranialSaveToServerDialog::localMetrics() const
{
    QVariantList list;
    for (const HeadSlicerSliceRow& row : metrics)
        list << QVariantMap {{QStringLiteral("mm"), row.roundedHeightMm}, {QStringLiteral("available"), true}};
    return list;
}

int CranialSaveToServerDialog::manualCount() const
{
    int count = 0;
    for (const PhotoCard& card : manuals)
        count += card.image.isNull() ? 0 : 1;
    return count;
}

int CranialSaveToServerDialog::stageCards(QList<PhotoCard>& list, QMap<QString, QImage>& into)
{
    int staged = 0;
    for (PhotoCard& card : list) {
        // Skipped cards keep their status and are not counted, so pending equals the number of
        // images handed over.
        if (card.image.isNull() || card.saveStatus == kSuccess)
            continue;
        into.insert(card.key, card.image);
        card.saveStatus = kSaving;
        ++staged;
    }
    return staged;
}

void CranialSaveToServerDialog::requestUpload()
{
    // Reset before uploadRequested goes out, because an owner may answer from inside that signal.
    pending = 0;
    anyFailed = false;
    status = QStringLiteral("uploading");
    Q_EMIT uploadStatusChanged();
    QMap<QString, QImage> presetMap;
    QMap<QString, QImage> manualMap;
    pending += stageCards(cards, presetMap);
    pending += stageCards(manuals, manualMap);
    Q_EMIT photoCardsChanged();
    // If the last answer arrives during this emit, finishUpload has already moved the status on,
    // and the check below does not finish a second time.
    Q_EMIT uploadRequested(presetMap, manualMap, metrics);
    // Nothing was sent, so no result will come: finish now instead of
    // spinning for ever. A card still in error keeps the status at "error".
    if (pending == 0 && status == QLatin1String("uploading")) {
        for (const QList<PhotoCard>* list : {&cards, &manuals})
            for (const PhotoCard& card : *list)
                anyFailed = anyFailed || card.saveStatus == kError;
        finishUpload();
    }
}

void CranialSaveToServerDialog::requestClose() { reject(); }

void CranialSaveToServerDialog::setCardUploadResult(const QString& key, bool ok)
{
    PhotoCard* target = nullptr;
    for (QList<PhotoCard>* list : {&cards, &manuals}) {
        for (PhotoCard& card : *list) {
            if (card.key == key) {
                target = &card;
                break;
            }
        }
        if (target)
            break;
    }
    if (target)
        target->saveStatus = ok ? kSuccess : kError;
    // One failure marks the whole run, even if no card has the key. With three pictures answered
    // ok, failed, ok, pending goes 3, 2, 1, 0 and the status ends as "error".
    anyFailed = anyFailed || !ok;
    Q_EMIT photoCardsChanged();
    if (pending > 0)
        --pending;
    if (pending > 0)
        return;
    finishUpload();
}

void CranialSaveToServerDialog::finishUpload()
{
    status = anyFailed ? kError : kSuccess;
    Q_EMIT uploadStatusChanged();
}

bool CranialSaveToServerDialog::closesOnOutsideClick() const { return status != QLatin1String("uploading"); }

/*
 * Collects head pictures under string keys: five standard views, slices named by height, and
 * photos picked from disk. The widget takes no picture itself: it emits requests, and a picture
 * comes in through setCapturedImage, which stores it, refreshes the list row and the focused card
 * and emits imageUpdated. Being shown starts a request for each view or slice that has no picture
 * yet. Disk photos live in a list of their own, apart from the captured map; changes to it end in
 * manualPhotoListChanged, which rebuilds the widget list.
 */
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"
#include "ui/components/tools/FocusedPhotoCard.h"
#include "ui/components/tools/PhotoListWidget.h"
#include "ui/dialogs/DialogProvider.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// The last three members are translation keys that go through Lang::tr when a text is needed; key
// names the slot and its picture.
struct StandardView {
    const char* key;
    const char* title;
    const char* subtitle;
    const char* description;
};

// The order matters: it sets the rows of the list, the slot focused at the start (front) and the
// order in which missing pictures are requested.
constexpr StandardView kViews[] = {
    {"front", "hel_photo_dir_front", "hs_photo_sub_front", "hs_photo_desc_front"},
    {"right", "hsd_hinge_side_right", "hs_photo_sub_right", "hs_photo_desc_right"},
    {"left", "hsd_hinge_side_left", "hs_photo_sub_left", "hs_photo_desc_left"},
    {"back", "hel_photo_dir_back", "hs_photo_sub_back", "hs_photo_desc_back"},
    {"top", "hel_photo_dir_top", "hs_photo_sub_top", "hs_photo_desc_top"},
};

// Returns null for slice and manual keys, which is how callers tell the standard views from the
// rest. The pointer refers to the constant table and stays valid.
const StandardView* standardView(const QString& key)
{
    for (const StandardView& view : kViews)
        if (key == QLatin1String(view.key))
            return &view;
    return nullptr;
}

const QString kSourcePrefix = QStringLiteral("image://cranialphoto/");
constexpr int kCardThumbWidth = 160;
constexpr int kRowThumbWidth = 100;
// Both ends are allowed. confirmCustomSlice checks against these; synced rows need at least 1 mm
// after rounding but have no 300 mm ceiling.
constexpr int kMinSliceMm = 1;
constexpr int kMaxSliceMm = 300;

QString poseLabel(const QString& title) { return Lang::tr("hel_photo_pose_fmt").arg(title); }

} // namespace

CranialPhotoCaptureTool::CranialPhotoCaptureTool(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorial.cranialCapture.tool"));
    setupUi();
}

// ---- keys and texts ----------------------------------------------------------

int CranialPhotoCaptureTool::sliceKeyHeight(const QString& key)
{
    // Zero means that the key names no slice, so callers can test the result directly. "slice45"
    // gives 45; "slice", "slice-4", "slice0" and a number too large for an int give 0.
    if (!key.startsWith(QLatin1String("slice")) || key.size() == 5)
        return 0;
    for (int i = 5; i < key.size(); ++i) // digits only: no sign, blank or separator
        if (key.at(i) < QLatin1Char('0') || key.at(i) > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const int height = key.mid(5).toInt(&ok, 10);
    return ok && height > 0 ? height : 0;
}

// Inverse of sliceKeyHeight for heights above zero: 45 gives "slice45". Equal heights give equal
// keys, which is how duplicates are found.
QString CranialPhotoCaptureTool::sliceKey(int heightMm) { return QStringLiteral("slice%1").arg(heightMm); }

QString CranialPhotoCaptureTool::slotSubtitle(const QString& key)
{
    const StandardView* view = standardView(key);
    return view ? Lang::tr(view->subtitle) : key;
}

QString CranialPhotoCaptureTool::slotDescription(const QString& key)
{
    const StandardView* view = standardView(key);
    return view ? Lang::tr(view->description) : QString();
}

QString CranialPhotoCaptureTool::sliceTitle(int heightMm) const
{
    return Lang::tr("hel_photo_slice_title_fmt").arg(ortivex::measure::lengthValue(heightMm, 0));
}

QVariantList CranialPhotoCaptureTool::slotList() const
{
    QVariantList list;
    // populateSlotList reads these maps back by name, so a renamed "key" or "title" entry must be
    // changed there as well.
    for (const StandardView& view : kViews) {
        const QString title = Lang::tr(view.title);
        list << QVariantMap {{QStringLiteral("key"), QString::fromLatin1(view.key)},
                             {QStringLiteral("title"), title},
                             {QStringLiteral("poseLabel"), poseLabel(title)}};
    }
    return list;
}

QVariantList CranialPhotoCaptureTool::customSliceList() const
{
    QVariantList list;
    for (const CustomSlice& slice : slices)
        list << QVariantMap {{QStringLiteral("key"), slice.key},
                             {QStringLiteral("title"), slice.title},
                             {QStringLiteral("poseLabel"), poseLabel(slice.title)},
                             {QStringLiteral("heightMm"), slice.heightMm},
                             {QStringLiteral("fromSync"), slice.fromSync}};
    return list;
}

QVariantList CranialPhotoCaptureTool::manualPhotoList() const
{
    QVariantList list;
    for (const ManualPhoto& photo : manuals)
        list << QVariantMap {{QStringLiteral("key"), photo.key},
                             {QStringLiteral("name"), photo.name},
                             {QStringLiteral("imageUrl"), manualImageSource(photo.key)}};
    return list;
}

QMap<QString, QImage> CranialPhotoCaptureTool::manualPhotoImages() const
{
    // The map sorts keys as text, so manual_10 comes before manual_2; manualPhotoList keeps the
    // order of adding.
    QMap<QString, QImage> images;
    for (const ManualPhoto& photo : manuals)
        images.insert(photo.key, photo.image);
    return images;
}

// ---- widgets -------------------------------------------------------------------

void CranialPhotoCaptureTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabWidget = new QTabWidget(this);
    tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding:8px 12px; background:#e5e7eb; border:1px solid #ddd; }"
        "QTabBar::tab:selected { background:#2563eb; color:#fff; border:1px solid #2563eb; }"));
    tabWidget->tabBar()->setObjectName(QStringLiteral("tutorial.cranialCapture.manualPhotoTabButton"));
    auto* cameraPage = new QWidget(tabWidget);
    auto* manualPage = new QWidget(tabWidget);
    tabWidget->addTab(cameraPage, Lang::tr("hs_photo_tab_camera"));
    tabWidget->addTab(manualPage, Lang::tr("hs_photo_tab_manual"));
    layout->addWidget(tabWidget);
    connect(tabWidget, &QTabWidget::currentChanged, this, &CranialPhotoCaptureTool::tabChanged);

    // The camera page must come first: setupManualTab ends with setDarkMode, which uses photoList
    // and focusedCard.
    setupCameraTab(cameraPage);
    setupManualTab(manualPage);
}

void CranialPhotoCaptureTool::setupCameraTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    focusedCard = new FocusedPhotoCard(splitter);
    photoList = new PhotoListWidget(splitter);
    splitter->addWidget(focusedCard);
    splitter->addWidget(photoList);
    splitter->setSizes({220, 150});
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    populateSlotList();
    connect(focusedCard, &FocusedPhotoCard::cameraPresetRequested, this, &CranialPhotoCaptureTool::requestCameraPreset);
    connect(focusedCard, &FocusedPhotoCard::captureRequested, this, &CranialPhotoCaptureTool::requestCapture);
    connect(focusedCard, &FocusedPhotoCard::retakeRequested, this, &CranialPhotoCaptureTool::requestRetake);
    connect(focusedCard, &FocusedPhotoCard::previewRequested, this,
        [this](const QString& key) { showPreview(key, focusedCard->titleLabel->text()); });
    connect(photoList, &PhotoListWidget::itemSelected, this, &CranialPhotoCaptureTool::focusSlot);
}

void CranialPhotoCaptureTool::setupManualTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    manualHint = new QLabel(Lang::tr("hs_photo_manual_hint"), page);
    manualHint->setWordWrap(true);
    layout->addWidget(manualHint);

    addPhotoButton = new QPushButton(Lang::tr("hs_photo_manual_add"), page);
    addPhotoButton->setObjectName(QStringLiteral("tutorial.cranialCapture.manualPhotoAddBtn"));
    addPhotoButton->setStyleSheet(buttonStyle(true));
    addPhotoButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(addPhotoButton);

    manualList = new QListWidget(page);
    manualList->setIconSize(QSize(56, 56));
    manualList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(manualList, 1);

    removePhotoButton = new QPushButton(Lang::tr("hs_photo_manual_remove"), page);
    removePhotoButton->setStyleSheet(buttonStyle(false));
    removePhotoButton->setCursor(Qt::PointingHandCursor);
    removePhotoButton->setEnabled(false);
    layout->addWidget(removePhotoButton);

    // Needs removePhotoButton, whose enabled state it sets at the end, so it cannot move above the
    // button's creation.
    refreshManualPhotoList();
    connect(addPhotoButton, &QPushButton::clicked, this, &CranialPhotoCaptureTool::requestManualPhotoAdd);
    connect(manualList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { removePhotoButton->setEnabled(current != nullptr); });
    connect(manualList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        showManualPreview(item->data(Qt::UserRole).toString(), item->text());
    });
    connect(removePhotoButton, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = manualList->currentItem())
            removeManualPhoto(item->data(Qt::UserRole).toString());
    });
    connect(this, &CranialPhotoCaptureTool::manualPhotoListChanged, this,
            &CranialPhotoCaptureTool::refreshManualPhotoList);
    setDarkMode(false);
}

void CranialPhotoCaptureTool::setDarkMode(bool dark)
{
    photoList->setDarkMode(dark);
    focusedCard->setDarkMode(dark);
    const PhotoCaptureColours& c = photoCaptureColours(dark);
    manualHint->setStyleSheet(
        QStringLiteral("font-size:10px; color:%1; background:transparent;").arg(QLatin1String(c.mutedText)));
    // The empty-list line is an item without flags, which Qt draws in the
    // disabled text colour; the sheet's colour holds for it too.
    manualList->setStyleSheet(
        QStringLiteral("QListWidget { border:1px solid %1; border-radius:6px; background:%2; color:%3; }"
                       "QListWidget::item { padding:4px; color:%3; }"
                       "QListWidget::item:selected { background:%4; color:%5; }")
            .arg(QLatin1String(c.border), QLatin1String(c.panel), QLatin1String(c.text), QLatin1String(c.selectedItem),
                 QLatin1String(c.selectedText)));
}

void CranialPhotoCaptureTool::populateSlotList()
{
    QList<PhotoSlotRow> rows;
    for (const QVariant& entry : slotList()) {
        const QVariantMap slot = entry.toMap();
        const QString key = slot.value(QStringLiteral("key")).toString();
        rows << PhotoSlotRow {key, slot.value(QStringLiteral("title")).toString(), slotSubtitle(key),
                              slotDescription(key)};
    }
    photoList->setSlots(rows);
    if (!rows.isEmpty())
        focusSlot(rows.first().key, 0);
}

void CranialPhotoCaptureTool::focusSlot(const QString& key, int index)
{
    // A key outside the standard views still takes the focus, but the card and the highlighted row
    // stay as they were.
    focusedKey = key;
    if (!standardView(key))
        return;
    refreshFocusedCard(key);
    photoList->highlightRow(index);
}

void CranialPhotoCaptureTool::refreshFocusedCard(const QString& key)
{
    const StandardView* view = standardView(key);
    // A picture may arrive for a slot the card is not showing, for instance during automatic
    // capture; without this test each one would pull the card to its own slot.
    if (!view || key != focusedKey)
        return;
    focusedCard->setSlot(key, Lang::tr(view->title), Lang::tr(view->description), slotThumbnail(key, kCardThumbWidth));
}

QPixmap CranialPhotoCaptureTool::slotThumbnail(const QString& key, int width) const
{
    const QImage image = captured.value(key);
    if (image.isNull())
        return {};
    // The height follows the aspect ratio: an 800 by 600 picture at width 160 becomes 160 by 120.
    return QPixmap::fromImage(image).scaledToWidth(width, Qt::SmoothTransformation);
}

void CranialPhotoCaptureTool::refreshManualPhotoList()
{
    manualList->clear();
    for (const ManualPhoto& photo : manuals) {
        auto* item = new QListWidgetItem(photo.name, manualList);
        item->setData(Qt::UserRole, photo.key);
        item->setIcon(QIcon(
            QPixmap::fromImage(photo.image.scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
    if (manuals.isEmpty()) {
        auto* empty = new QListWidgetItem(Lang::tr("hs_photo_manual_empty"), manualList);
        empty->setFlags(Qt::NoItemFlags);
    }
    // Clearing the list drops the current item, so the state has to be worked out anew. The second
    // test keeps the placeholder line from enabling removal.
    removePhotoButton->setEnabled(manualList->currentItem() != nullptr && !manuals.isEmpty());
}

void CranialPhotoCaptureTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Waits for the event loop so that the show event is finished before capture requests go out;
    // the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, &CranialPhotoCaptureTool::triggerAutoCaptureForMissing);
}

// ---- requests --------------------------------------------------------------------

void CranialPhotoCaptureTool::requestCameraPreset(const QString& key)
{
    if (const int height = sliceKeyHeight(key))
        Q_EMIT customSliceConfigureRequested(height);
    else
        Q_EMIT cameraPresetRequested(key);
}

void CranialPhotoCaptureTool::requestCapture(const QString& key)
{
    const int height = sliceKeyHeight(key);
    // The slice must be configured before the capture request, or the picture would show whatever
    // was set up before. The request to unfocus follows the capture. A standard view emits the
    // capture request alone.
    if (height)
        Q_EMIT customSliceConfigureRequested(height);
    Q_EMIT captureRequested(key);
    if (height)
        Q_EMIT unfocusAfterCaptureRequested();
}

void CranialPhotoCaptureTool::requestRetake(const QString& key) { Q_EMIT retakeRequested(key); }

void CranialPhotoCaptureTool::requestSave() { Q_EMIT saveToServerRequested(); }

void CranialPhotoCaptureTool::tryAutoCapture(const QString& key)
{
    // Keeps automatic capture from replacing a picture that is already there; a direct
    // requestCapture has no such test.
    if (key.isEmpty() || captured.contains(key))
        return;
    requestCapture(key);
}

void CranialPhotoCaptureTool::triggerAutoCaptureForMissing()
{
    // The keys are gathered before the first request because a receiver may add or remove slices
    // while handling it, which would upset a loop over slices itself.
    QStringList keys;
    for (const StandardView& view : kViews)
        keys << QString::fromLatin1(view.key);
    for (const CustomSlice& slice : slices)
        keys << slice.key;
    for (const QString& key : keys)
        tryAutoCapture(key);
}

void CranialPhotoCaptureTool::requestCustomSliceConfigure(int heightMm)
{
    Q_EMIT customSliceConfigureRequested(static_cast<double>(heightMm));
}

// ---- captured pictures -------------------------------------------------------------

bool CranialPhotoCaptureTool::hasImage(const QString& key) const { return captured.contains(key); }

QString CranialPhotoCaptureTool::imageSource(const QString& key) const
{
    if (!captured.contains(key))
        return {};
    // The version changes the address with a new picture, so a QML image that caches by address
    // loads it again: "front" goes from ?v=1 to ?v=2 on a second capture.
    return kSourcePrefix + key + QStringLiteral("?v=") + QString::number(imageVersions.value(key, 0));
}

void CranialPhotoCaptureTool::setCapturedImage(const QString& key, const QImage& image)
{
    // A null image leaves the earlier picture, its version and the unsaved flag untouched.
    if (image.isNull())
        return;
    // Stored before the widgets are refreshed, since slotThumbnail reads the picture from this
    // map.
    captured.insert(key, image);
    imageVersions.insert(key, imageVersions.value(key, 0) + 1);
    unsavedImages = true;
    // Slices have pictures but no row in this list, which is filled with the standard views.
    if (photoList->rowForKey(key)) {
        photoList->setThumbnail(key, slotThumbnail(key, kRowThumbWidth));
        photoList->setCaptured(key, true);
    }
    refreshFocusedCard(key);
    Q_EMIT imageUpdated(key);
}

void CranialPhotoCaptureTool::clearCapturedImage(const QString& key)
{
    // The version stays, so a picture taken after the clearing continues the count, for example
    // from ?v=2 to ?v=3, instead of repeating an address already used.
    captured.remove(key);
    photoList->setCaptured(key, false);
    refreshFocusedCard(key);
    Q_EMIT imageUpdated(key);
}

void CranialPhotoCaptureTool::markAllImagesSaved() { unsavedImages = false; }

void CranialPhotoCaptureTool::clearAllImages()
{
    // The keys are copied because the map is emptied before the signals go out, so a receiver of
    // imageUpdated finds hasImage false. The custom slices stay in the list, and
    // manualPhotoCounter runs on.
    const QStringList keys = captured.keys();
    captured.clear();
    imageVersions.clear();
    manuals.clear();
    unsavedImages = false;
    for (const QString& key : keys) {
        photoList->setCaptured(key, false);
        Q_EMIT imageUpdated(key);
    }
    if (!focusedKey.isEmpty())
        refreshFocusedCard(focusedKey);
    Q_EMIT manualPhotoListChanged(); // refreshes the photo list
}

void CranialPhotoCaptureTool::showPreview(const QString& key, const QString& title)
{
    const auto it = captured.constFind(key);
    if (it == captured.constEnd())
        return;
    // The dialog gets a deep copy because exec runs its own event loop, in which the stored
    // picture can be replaced or cleared while the preview is open.
    CranialPhotoPreviewDialog dialog(it.value().copy(), title, window());
    dialog.exec();
}

// ---- manual photos -------------------------------------------------------------------

void CranialPhotoCaptureTool::requestManualPhotoAdd()
{
    auto& dialogs = ortivex::ui::DialogProvider::instance();
    const QString path = dialogs.getOpenFileName(window(), Lang::tr("hel_photo_pick_title"), QString(),
                                                 Lang::tr("hel_photo_pick_filter"));
    // Several steps can end the request: no file, a file Qt cannot read as an image, a cancelled
    // prompt or a blank name. Nothing is stored until they have passed, so nothing needs undoing.
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull())
        return;
    bool ok = false;
    const QString name = dialogs
                             .getText(window(), Lang::tr("hel_photo_name_title"), Lang::tr("hel_photo_name_prompt"),
                                      QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    // The counter does not go back when photos are removed, so keys stay unique: after manual_1
    // and manual_2, removing the second makes the next one manual_3.
    ++manualPhotoCounter;
    manuals.append(ManualPhoto {QStringLiteral("manual_%1").arg(manualPhotoCounter), name, image, 1});
    unsavedImages = true;
    Q_EMIT manualPhotoListChanged();
}

void CranialPhotoCaptureTool::removeManualPhoto(const QString& key)
{
    for (int i = 0; i < manuals.size(); ++i) {
        if (manuals.at(i).key == key) {
            manuals.removeAt(i);
            Q_EMIT manualPhotoListChanged();
            return;
        }
    }
}

QString CranialPhotoCaptureTool::manualImageSource(const QString& key) const
{
    for (const ManualPhoto& photo : manuals)
        if (photo.key == key)
            return kSourcePrefix + key + QStringLiteral("?v=") + QString::number(photo.version);
    return {};
}

void CranialPhotoCaptureTool::showManualPreview(const QString& key, const QString& name)
{
    for (const ManualPhoto& photo : manuals) {
        if (photo.key == key) {
            CranialPhotoPreviewDialog dialog(photo.image, name, window());
            dialog.exec();
            // Leaves right after exec, because the list may have changed while the dialog was open
            // and the loop must not go on.
            return;
        }
    }
}

// ---- custom slices ---------------------------------------------------------------------

void CranialPhotoCaptureTool::confirmCustomSlice(int heightMm)
{
    // A refused height emits nothing, customSliceDialogHidden included: 1 and 300 pass, 0 and 301
    // do not.
    if (heightMm < kMinSliceMm || heightMm > kMaxSliceMm)
        return;
    const QString key = sliceKey(heightMm);
    // Synced slices count too, so a height already delivered through setSyncedHeadSlicerSlices
    // cannot be added a second time.
    for (const CustomSlice& slice : slices)
        if (slice.key == key)
            return;
    slices.append(CustomSlice {key, sliceTitle(heightMm), heightMm, false});
    Q_EMIT customSliceListChanged();
    Q_EMIT customSliceAdded(heightMm);
    Q_EMIT customSliceDialogHidden();
}

void CranialPhotoCaptureTool::removeCustomSlice(const QString& key)
{
    for (int i = 0; i < slices.size(); ++i) {
        if (slices.at(i).key == key) {
            slices.removeAt(i);
            // The picture goes with the slice; otherwise adding the same height again would find
            // the old one and skip automatic capture.
            captured.remove(key);
            Q_EMIT customSliceListChanged();
            Q_EMIT imageUpdated(key);
            return;
        }
    }
}

void CranialPhotoCaptureTool::setSyncedHeadSlicerSlices(const QList<HeadSlicerSliceRow>& rows)
{
    QList<CustomSlice> next;
    QSet<QString> nextKeys;
    for (const CustomSlice& slice : slices) {
        if (!slice.fromSync) {
            next.append(slice);
            nextKeys.insert(slice.key);
        }
    }
    for (const HeadSlicerSliceRow& row : rows) {
        // The test below is a negated comparison so that NaN, which compares false, is skipped
        // too; 0.4 rounds to 0 and is skipped as well.
        const double rounded = std::round(row.heightMm); // halves away from zero
        // Not finite or beyond an int: no key can name it.
        if (!(rounded >= 1.0) || rounded > double(std::numeric_limits<int>::max()))
            continue;
        const int height = static_cast<int>(rounded);
        const QString key = sliceKey(height);
        if (nextKeys.contains(key))
            continue;
        next.append(CustomSlice {key, sliceTitle(height), height, true});
        nextKeys.insert(key);
    }

    QSet<QString> oldSynced;
    for (const CustomSlice& slice : slices)
        if (slice.fromSync)
            oldSynced.insert(slice.key);
    QStringList removed;
    for (const CustomSlice& slice : slices)
        if (slice.fromSync && !nextKeys.contains(slice.key))
            removed << slice.key;
    QStringList added;
    for (const CustomSlice& slice : next)
        if (slice.fromSync && !oldSynced.contains(slice.key))
            added << slice.key;

    // Replaced before the first signal, so receivers that call customSliceList see the new rows.
    slices = next;
    for (const QString& key : removed) {
        captured.remove(key);
        Q_EMIT imageUpdated(key);
    }
    Q_EMIT customSliceListChanged();
    if (!isVisible())
        return; // captured on the next show
    // A widget already visible gets no show event to start automatic capture, so the new slices
    // are requested here; the test spares a picture stored earlier under the same key.
    for (const QString& key : added)
        if (!captured.contains(key))
            requestCapture(key);
}

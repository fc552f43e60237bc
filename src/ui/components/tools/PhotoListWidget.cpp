/*
 * Shows the photo views as numbered rows in a list and reports which one was clicked. setSlots
 * builds a row widget for each entry and files it under its key. Pictures and captured marks then
 * reach a row through that key, while a click arrives as a row index and is traced back to the
 * key. Each row remembers its selected, captured and theme state, because its style sheets are
 * written anew as whole texts and need all of it again.
 */
#include "ui/components/tools/PhotoListWidget.h"

#include "ui/components/VectorIcons.h"

#include "scene/Lang.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The texts are assigned by position, so their order must stay that of the PhotoCaptureColours
// fields: the sixth is the well, the tenth the missing dot. A text left out at the end would
// become a null pointer.
constexpr PhotoCaptureColours kLightColours {"#ffffff", "#f8fafc", "#dddddd", "#0f172a", "#666666",
                                             "#f0f0f0", "#eff6ff", "#dbeafe", "#0f172a", "#dddddd"};
constexpr PhotoCaptureColours kDarkColours {"#1e293b", "#162032", "#334155", "#f1f5f9", "#94a3b8",
                                            "#0f172a", "#172554", "#1d4ed8", "#ffffff", "#475569"};

QString badgeStyle(bool selected, const PhotoCaptureColours& c)
{
    return QStringLiteral("background:%1; border-radius:4px; font-weight:bold; font-size:10px; color:%2")
        .arg(QLatin1String(selected ? "#2563eb" : c.well), QLatin1String(selected ? "#ffffff" : c.mutedText));
}

// The row's box is scoped to the row itself: a plain "QWidget" rule would also
// frame every label inside it.
QString rowStyle(bool selected, const PhotoCaptureColours& c)
{
    // The selector spells out the class name, so renaming PhotoListItem means changing this text
    // too, or the rows lose their box.
    return QStringLiteral("PhotoListItem { border:1px solid %1; border-radius:6px; background:%2 }")
        .arg(QLatin1String(selected ? "#2563eb" : c.border), QLatin1String(selected ? c.selectedPanel : c.panel));
}
} // namespace

// The reference is to a constant that lives as long as the program, so a caller may keep it.
const PhotoCaptureColours& photoCaptureColours(bool dark) { return dark ? kDarkColours : kLightColours; }

QPixmap photoCameraPixmap(int size)
{
    // The number is read as plain RGB and gives an opaque colour, the same in both themes.
    return makeIcon(QStringLiteral("camera"), QColor(0x64748b), size).pixmap(size, size);
}

PhotoListItem::PhotoListItem(int number, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , number_(number)
    , title_(title)
    , subtitle_(subtitle)
{
    // A QWidget subclass does not paint a style sheet's background or border by itself; without
    // this attribute the box from rowStyle would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    setupUi();
}

void PhotoListItem::setupUi()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    badgeLabel = new QLabel(QString::number(number_), this);
    badgeLabel->setFixedSize(24, 24);
    badgeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(badgeLabel, 0, Qt::AlignTop);

    thumbnailLabel = new QLabel(this);
    thumbnailLabel->setPixmap(photoCameraPixmap(22));
    thumbnailLabel->setFixedSize(42, 42);
    thumbnailLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(thumbnailLabel, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    titleLabel = new QLabel(title_, this);
    subtitleLabel = new QLabel(subtitle_, this);
    for (QLabel* label : {titleLabel, subtitleLabel}) {
        label->setWordWrap(false);
        // Ignored keeps a long text from widening the row through its size hint. Only the title
        // gets a minimum width, set below.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    // The subtitle may be cut, the view's name may not: it is the only text of
    // the row, so the row (and the list and the dock card) leave room for it.
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(11); // as in its sheet
    titleFont.setBold(true);
    // Measured with a hand-made font, because the sheet with these values is first applied by
    // setDarkMode at the end. Size and weight must follow that sheet or the name may be cut; the 2
    // pixels are spare room.
    titleLabel->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(title_) + 2);
    layout->addLayout(texts, 1);

    statusDot = new QLabel(this);
    statusDot->setFixedSize(6, 6);
    layout->addWidget(statusDot, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Comes last because it styles the labels created above.
    setDarkMode(false);
}

void PhotoListItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSubtitle();
}

// Cuts the subtitle to the label's present width. It starts from the full subtitle_ and not from
// the text on show, so a row that grows again gets its words back. While the label has no width,
// the full text is set.
void PhotoListItem::fitSubtitle()
{
    subtitleLabel->ensurePolished(); // its sheet sets the font that measures it
    const int room = subtitleLabel->contentsRect().width();
    const QString shown = room > 0 ? subtitleLabel->fontMetrics().elidedText(subtitle_, Qt::ElideRight, room)
                                   : subtitle_;
    // An unchanged text is left alone, so a resize does not cause needless label updates.
    if (subtitleLabel->text() != shown)
        subtitleLabel->setText(shown);
}

void PhotoListItem::setDarkMode(bool dark)
{
    dark_ = dark;
    const PhotoCaptureColours& c = photoCaptureColours(dark);
    // Without this test a theme change would put a box around rows that never went through
    // setSelected.
    if (boxed_) // a row has no box of its own until it was selected once
        setStyleSheet(rowStyle(selected_, c));
    badgeLabel->setStyleSheet(badgeStyle(selected_, c));
    thumbnailLabel->setStyleSheet(
        QStringLiteral("background:%1; border-radius:4px; font-size:18px").arg(QLatin1String(c.well)));
    // Transparent: the tab page's theme background must not box the texts.
    titleLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:11px; color:%1; background:transparent")
                                  .arg(QLatin1String(c.text)));
    subtitleLabel->setStyleSheet(
        QStringLiteral("font-size:9px; color:%1; background:transparent").arg(QLatin1String(c.mutedText)));
    refreshStatusDot();
}

void PhotoListItem::setThumbnail(const QPixmap& pixmap)
{
    if (pixmap.isNull()) {
        thumbnailLabel->setPixmap(photoCameraPixmap(22));
        return;
    }
    // Width 40 leaves one pixel on either side of the 42 pixel label. The height follows the
    // picture's proportions: 400 by 300 becomes 40 by 30.
    thumbnailLabel->setPixmap(pixmap.scaledToWidth(40, Qt::SmoothTransformation));
}

void PhotoListItem::setCaptured(bool captured)
{
    // Kept so that a later setDarkMode can draw the dot again for the same state.
    captured_ = captured;
    refreshStatusDot();
}

void PhotoListItem::refreshStatusDot()
{
    statusDot->setStyleSheet(QStringLiteral("background:%1; border-radius:3px")
                                 .arg(QLatin1String(captured_ ? "#22c55e" : photoCaptureColours(dark_).missingDot)));
}

void PhotoListItem::setSelected(bool selected)
{
    selected_ = selected;
    // Set when deselecting too: from here on the row draws its own box, blue or plain, and
    // setDarkMode renews it.
    boxed_ = true;
    const PhotoCaptureColours& c = photoCaptureColours(dark_);
    setStyleSheet(rowStyle(selected, c));
    badgeLabel->setStyleSheet(badgeStyle(selected, c));
}

PhotoListWidget::PhotoListWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    // itemClicked comes from the mouse only, so neither highlightRow nor moving through the list
    // by keyboard sends itemSelected.
    connect(listWidget, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onItemClicked(listWidget->row(item)); });
}

void PhotoListWidget::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    headerLabel = new QLabel(Lang::tr("hs_photo_all"), this);
    layout->addWidget(headerLabel);

    listWidget = new QListWidget(this);
    listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listWidget->setResizeMode(QListView::Adjust);
    layout->addWidget(listWidget, 1);
    setDarkMode(false);
}

void PhotoListWidget::setSlots(const QList<PhotoSlotRow>& rows)
{
    listWidget->clear();
    // The map must be emptied together with the list: the old row widgets go away with their
    // items, and a pointer kept here would dangle.
    items.clear();
    int widestRow = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const PhotoSlotRow& row = rows.at(i);
        auto* rowWidget = new PhotoListItem(i + 1, row.title, row.subtitle, this);
        rowWidget->setDarkMode(dark_);
        if (!row.description.isEmpty())
            rowWidget->setToolTip(row.description);
        auto* item = new QListWidgetItem(listWidget);
        const QSize hint = rowWidget->sizeHint();
        if (hint.isValid())
            item->setSizeHint(hint);
        listWidget->setItemWidget(item, rowWidget);
        // Keys must differ. A repeated key replaces the earlier entry, and that row would stay
        // visible but be out of reach of the setters.
        items.insert(row.key, rowWidget);
        widestRow = std::max(widestRow, rowWidget->minimumSizeHint().width());
    }
    // A list view does not size itself by its item widgets: without this the
    // rows are cut at the right and their names vanish in a narrow panel.
    listWidget->setMinimumWidth(widestRow + 2 * listWidget->frameWidth());
}

void PhotoListWidget::setDarkMode(bool dark)
{
    dark_ = dark;
    const PhotoCaptureColours& c = photoCaptureColours(dark);
    headerLabel->setStyleSheet(QStringLiteral("padding:8px 10px; border-bottom:1px solid %1; background:%2;"
                                              " font-size:11px; font-weight:bold; color:%3")
                                   .arg(QLatin1String(c.border), QLatin1String(c.header), QLatin1String(c.mutedText)));
    listWidget->setStyleSheet(QStringLiteral("QListWidget { border:1px solid %1; background:%2; color:%3; }"
                                             "QListWidget::item { padding:0px; border:none; }")
                                  .arg(QLatin1String(c.border), QLatin1String(c.panel), QLatin1String(c.text)));
    for (PhotoListItem* row : std::as_const(items))
        row->setDarkMode(dark);
}

void PhotoListWidget::setThumbnail(const QString& key, const QPixmap& pixmap)
{
    if (PhotoListItem* row = items.value(key))
        row->setThumbnail(pixmap);
}

void PhotoListWidget::setCaptured(const QString& key, bool captured)
{
    if (PhotoListItem* row = items.value(key))
        row->setCaptured(captured);
}

PhotoListItem* PhotoListWidget::rowWidget(int row) const
{
    // The cast gives null when the item has no row widget, which is why the callers test the
    // result.
    return qobject_cast<PhotoListItem*>(listWidget->itemWidget(listWidget->item(row)));
}

void PhotoListWidget::highlightRow(int index)
{
    if (index < 0 || index >= listWidget->count())
        return;
    if (PhotoListItem* row = rowWidget(index))
        row->setSelected(true);
}

// Gives the clicked row the selected look and the others the plain one, so after the first click
// each row has a box. The signal goes out last, when the list already shows the new choice.
void PhotoListWidget::onItemClicked(int row)
{
    for (int i = 0; i < listWidget->count(); ++i)
        if (PhotoListItem* widget = rowWidget(i))
            widget->setSelected(i == row);
    PhotoListItem* clicked = rowWidget(row);
    if (!clicked)
        return;
    // The map leads from key to row, so the key is found by comparing row pointers.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value() == clicked) {
            Q_EMIT itemSelected(it.key(), row);
            return;
        }
    }
}

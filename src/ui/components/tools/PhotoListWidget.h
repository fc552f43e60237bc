#pragma once

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;

/// The camera glyph shown where a view has no picture yet.
QPixmap photoCameraPixmap(int size);

/// The colours (CSS hex texts) of the photo capture's cards and lists in the
/// light or the dark theme; every text colour reads at a contrast of at least
/// 4.5:1 on the backgrounds it is drawn on.
struct PhotoCaptureColours {
    const char* panel;         ///< card, row and list background
    const char* header;        ///< the list's header strip
    const char* border;
    const char* text;          ///< titles and list items
    const char* mutedText;     ///< subtitles, descriptions, hints, plain badges
    const char* well;          ///< picture wells and plain number badges
    const char* selectedPanel; ///< the selected row
    const char* selectedItem;  ///< a selected list item's background
    const char* selectedText;  ///< a selected list item's text
    const char* missingDot;    ///< the status dot of a view without a picture
};
const PhotoCaptureColours& photoCaptureColours(bool dark);

/// One view of the photo capture's list: its key and the texts of its row.
struct PhotoSlotRow {
    QString key;
    QString title;
    QString subtitle;
    QString description;
};

/// One row of the photo list: number badge, thumbnail (or the camera glyph),
/// title and subtitle, and a status dot that turns green once captured.
/// Display only. Main thread only.
class PhotoListItem : public QWidget {
    Q_OBJECT
public:
    PhotoListItem(int number, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    /// A null pixmap shows the camera glyph; any other is scaled to width 40.
    void setThumbnail(const QPixmap& pixmap);
    void setCaptured(bool captured);
    /// The selected (blue) or plain row look.
    void setSelected(bool selected);
    /// Gives the row and its labels the look of the light or dark theme
    /// (also after a theme pass that restyled every label), keeping the
    /// selected look and the status dot.
    void setDarkMode(bool dark);

    bool isCaptured() const { return captured_; }

    QLabel* badgeLabel = nullptr;
    QLabel* thumbnailLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QLabel* statusDot = nullptr;

protected:
    /// A subtitle that does not fit ends in "…" (the whole one is the row's tip).
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUi();
    void refreshStatusDot();
    void fitSubtitle();

    int number_ = 0;
    QString title_;
    QString subtitle_;
    bool captured_ = false;
    bool selected_ = false;
    bool boxed_ = false; ///< selected at least once: the row draws its own box
    bool dark_ = false;
};

/// The numbered list of standard views beside the focused card. Rows are
/// known by view key; a click selects a row and reports its key and index.
/// Keys without a row are ignored by the setters. Main thread only.
class PhotoListWidget : public QWidget {
    Q_OBJECT
public:
    explicit PhotoListWidget(QWidget* parent = nullptr);

    /// Replaces every row; nothing is selected or highlighted afterwards.
    void setSlots(const QList<PhotoSlotRow>& rows);
    void setThumbnail(const QString& key, const QPixmap& pixmap);
    void setCaptured(const QString& key, bool captured);
    /// Gives the row at `index` the selected look; other rows keep theirs.
    /// Out of range: nothing.
    void highlightRow(int index);

    /// Gives the header, the list and every row the look of the light or dark
    /// theme (rows added later take it too).
    void setDarkMode(bool dark);

    /// The row widget of `key`, or null.
    PhotoListItem* rowForKey(const QString& key) const { return items.value(key); }

    QLabel* headerLabel = nullptr;
    QListWidget* listWidget = nullptr;

signals:
    void itemSelected(QString slotKey, int index);

private:
    void setupUi();
    void onItemClicked(int row);
    PhotoListItem* rowWidget(int row) const;

    QMap<QString, PhotoListItem*> items; ///< row widgets are owned by the list widget
    bool dark_ = false;
};

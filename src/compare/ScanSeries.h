#pragma once

// The comparison workspace's dated series of head scans and the per-scan
// cache of what was derived for each scan. Plain values, main thread only.

#include "core/HeadSlicerSliceRow.h"
#include "tools/helmet/CranialShapeAssessment.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

/// One scan of the series.
struct ScanSeriesEntry {
    QString id; ///< the scan key ("local:…", "mainflow:pending" or a cloud mesh id)
    QString label; ///< display name (file name)
    QDate scanDate; ///< the day the scan was taken; null when unknown
    QDateTime addedAt; ///< entry time (local scans) or the cloud record's upload time
    bool loaded = false; ///< a panel shows a mesh of this scan
    bool dateUserSet = false; ///< the date came from the scan-date dialog
    int sameDayOrder = 0; ///< order among scans of one day, smaller first

    /// `scanDate` when valid, else the date of `addedAt`; null when neither.
    QDate effectiveDate() const;
};

/// The chronologically sorted series of at most kMaxEntries scans with its
/// baseline: automatic (the oldest scan, index 0) or pinned by the user.
/// Out-of-range indexes make every operation a no-op (or -1 where an index
/// is returned).
class ScanSeries {
public:
    static constexpr int kMaxEntries = 6;

    /// Inserts at the sorted position (effective date, then same-day order,
    /// then addedAt; undated entries last; ties keep insertion order) and
    /// returns the index; -1 and no change when the series is full. A pinned
    /// baseline stays on its scan.
    int insert(const ScanSeriesEntry& entry);
    /// Removes an entry; removing the pinned baseline returns to automatic.
    void removeAt(int index);
    /// Sets the date (userSet is stored only together with a valid date) and
    /// moves the entry to its sorted place; returns its new index.
    int setScanDate(int index, const QDate& date, bool userSet);
    /// Takes the entry out and inserts it again by the sort order (no size
    /// limit); a pinned baseline follows its scan. Returns the new index.
    int reposition(int index);

    int indexOf(const QString& id) const; ///< first entry with this id (case-sensitive), or -1
    int loadedCount() const;
    int count() const { return static_cast<int>(entries_.size()); }
    const QList<ScanSeriesEntry>& entries() const { return entries_; }
    const ScanSeriesEntry& at(int index) const { return entries_.at(index); }
    /// Marks an entry loaded or not; out of range does nothing.
    void setLoaded(int index, bool loaded);

    /// 0 when empty or automatic, else the pinned index clamped to the series.
    int baselineIndex() const;
    bool baselinePinned() const { return baselinePinned_; }
    /// Pins the baseline at `index` clamped to the series (automatic on an empty series).
    void setBaseline(int index);
    void setBaselineAuto();

private:
    int sortedPosition(const ScanSeriesEntry& entry) const;

    QList<ScanSeriesEntry> entries_;
    int baselineIndex_ = 0;
    bool baselinePinned_ = false;
};

/// Months between two days (days / 30.4375); -1 when either is invalid or
/// `to` is before `from`.
double scanIntervalMonths(const QDate& from, const QDate& to);

/// Where a cached value came from; a higher rank is better.
enum DataSource : int {
    DataSourceNone = 0,
    DataSourceLocal = 1, ///< computed on the comparison screen
    DataSourceCloud = 2, ///< downloaded from the scan's cloud snapshot
    DataSourceMainFlow = 3, ///< made in the cranial main flow (head slicer, photo capture)
};

/// How a scan's mesh got its pose.
enum AlignmentOrigin : int {
    AlignmentOriginUnknown = 0,
    AlignmentOriginHistoryReplayed = 1,
    AlignmentOriginNoHistory = 2, ///< no stored history was found; a fetch was requested
    AlignmentOriginMainFlow = 3,
};

/// What was derived for one scan. Locally computed values (source 1) are
/// current only while their revision stamp equals `meshRevision`.
struct ScanDerivedData {
    QList<HeadSlicerSliceRow> sliceRows;
    int sliceSource = DataSourceNone;
    QMap<QString, QImage> images; ///< view images by view name
    int imagesSource = DataSourceNone;
    QMap<QString, QImage> manualImages; ///< photos by name
    int manualImagesSource = DataSourceNone;
    int alignmentOrigin = AlignmentOriginUnknown;
    std::optional<bool> cloudSnapshot; ///< unknown until the cloud answered
    int meshRevision = 0; ///< bumped whenever the scan's mesh changes
    int sliceRevision = -1; ///< meshRevision of local slice rows; -1 when not local
    int imagesRevision = -1; ///< meshRevision of local view images; -1 when not local
    /// Level of the head's widest slice (its cross-section panel's) found by
    /// the local slice measurement; 0 when not measured here.
    int widestLevelMm = 0;
    /// The levels the last local slice measurement was asked for, whatever
    /// rows it gave.
    QList<int> askedLevels;
    /// The ears its stored alignment history placed, where the replayed pose
    /// has them; not valid when the history placed none.
    EarLandmarks storedEars;
};

/// The per-scan cache keyed by scan key. Replacements and merges never let
/// lower-ranked data overwrite better non-empty data; empty values and
/// source 0 are ignored. Every writer but findScanData creates the record
/// when absent (replace and merge only once their input passed the checks).
class ScanDataCache {
public:
    ScanDerivedData& scanData(const QString& id);
    const ScanDerivedData* findScanData(const QString& id) const;
    bool contains(const QString& id) const { return byId_.contains(id); }
    void remove(const QString& id) { byId_.remove(id); }
    void clear() { byId_.clear(); }

    /// `revision` < 0 stamps local rows with the current meshRevision.
    /// Returns whether the rows were taken.
    bool setSliceRows(
        const QString& id, const QList<HeadSlicerSliceRow>& rows, int source, int revision = -1);
    bool setImages(const QString& id, const QMap<QString, QImage>& images, int source);
    bool setManualImages(const QString& id, const QMap<QString, QImage>& images, int source);
    /// Merge with source 3 (main flow): a change of source clears the map first.
    bool mergeImages(const QString& id, const QMap<QString, QImage>& images);
    bool mergeManualImages(const QString& id, const QMap<QString, QImage>& images, int source);
    void bumpMeshRevision(const QString& id);
    void setCloudSnapshot(const QString& id, bool hasData);
    void setAlignmentOrigin(const QString& id, int origin);

private:
    QHash<QString, ScanDerivedData> byId_;
};

#include "compare/ScanSeries.h"

#include <algorithm>

QDate ScanSeriesEntry::effectiveDate() const
{
    if (scanDate.isValid())
        return scanDate;
    return addedAt.isValid() ? addedAt.date() : QDate();
}

namespace {

/// Whether `entry` goes before `other` in the series; ties go after, so that
/// equal entries keep their insertion order.
bool goesBefore(const ScanSeriesEntry& entry, const ScanSeriesEntry& other)
{
    const QDate d = entry.effectiveDate();
    const QDate e = other.effectiveDate();
    if (d.isValid() != e.isValid())
        return d.isValid(); // dated scans before undated ones
    if (d != e)
        return d < e;
    if (entry.sameDayOrder != other.sameDayOrder)
        return entry.sameDayOrder < other.sameDayOrder;
    // Two invalid times compare equal: the new one goes after.
    return entry.addedAt.isValid() && other.addedAt.isValid() && entry.addedAt < other.addedAt;
}

} // namespace

int ScanSeries::sortedPosition(const ScanSeriesEntry& entry) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (goesBefore(entry, entries_[i]))
            return i;
    }
    return static_cast<int>(entries_.size());
}

int ScanSeries::insert(const ScanSeriesEntry& entry)
{
    if (entries_.size() >= kMaxEntries)
        return -1;
    const int index = sortedPosition(entry);
    if (!entries_.isEmpty() && baselinePinned_ && baselineIndex_ >= index)
        ++baselineIndex_;
    entries_.insert(index, entry);
    return index;
}

void ScanSeries::removeAt(int index)
{
    if (index < 0 || index >= entries_.size())
        return;
    entries_.removeAt(index);
    if (!baselinePinned_)
        return;
    if (index == baselineIndex_)
        setBaselineAuto();
    else if (index < baselineIndex_)
        --baselineIndex_;
}

int ScanSeries::setScanDate(int index, const QDate& date, bool userSet)
{
    if (index < 0 || index >= entries_.size())
        return -1;
    entries_[index].scanDate = date;
    entries_[index].dateUserSet = userSet && date.isValid();
    return reposition(index);
}

int ScanSeries::reposition(int index)
{
    if (index < 0 || index >= entries_.size())
        return -1;
    const bool wasBaseline = baselinePinned_ && baselineIndex_ == index;
    const ScanSeriesEntry entry = entries_.takeAt(index);
    if (baselinePinned_ && !wasBaseline && baselineIndex_ > index)
        --baselineIndex_;
    const int newIndex = sortedPosition(entry);
    entries_.insert(newIndex, entry);
    if (wasBaseline)
        baselineIndex_ = newIndex;
    else if (baselinePinned_ && baselineIndex_ >= newIndex)
        ++baselineIndex_;
    return newIndex;
}

int ScanSeries::indexOf(const QString& id) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id)
            return i;
    }
    return -1;
}

int ScanSeries::loadedCount() const
{
    return static_cast<int>(
        std::count_if(entries_.cbegin(), entries_.cend(), [](const ScanSeriesEntry& e) { return e.loaded; }));
}

void ScanSeries::setLoaded(int index, bool loaded)
{
    if (index >= 0 && index < entries_.size())
        entries_[index].loaded = loaded;
}

int ScanSeries::baselineIndex() const
{
    if (entries_.isEmpty() || !baselinePinned_)
        return 0;
    return std::clamp(baselineIndex_, 0, static_cast<int>(entries_.size()) - 1);
}

void ScanSeries::setBaseline(int index)
{
    if (entries_.isEmpty()) {
        setBaselineAuto();
        return;
    }
    baselineIndex_ = std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
    baselinePinned_ = true;
}

void ScanSeries::setBaselineAuto()
{
    baselineIndex_ = 0;
    baselinePinned_ = false;
}

double scanIntervalMonths(const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return -1.0;
    return static_cast<double>(from.daysTo(to)) / 30.4375;
}

// ---- per-scan cache ----

namespace {

int rankOf(int source)
{
    return source >= DataSourceLocal && source <= DataSourceMainFlow ? source : DataSourceNone;
}

/// The shared refusal: a better-ranked, non-empty current value stays.
bool refused(int currentSource, bool currentEmpty, int candidateSource)
{
    const int current = rankOf(currentSource);
    return current != DataSourceNone && rankOf(candidateSource) < current && !currentEmpty;
}

template <typename Value>
bool replaceRanked(Value& value, int& valueSource, const Value& candidate, int source)
{
    if (candidate.isEmpty() || rankOf(source) == DataSourceNone)
        return false;
    if (refused(valueSource, value.isEmpty(), source))
        return false;
    value = candidate;
    valueSource = source;
    return true;
}

/// Merge rule; returns whether the source changed (the map was cleared).
bool mergeRanked(QMap<QString, QImage>& map, int& mapSource, const QMap<QString, QImage>& candidate,
    int source, bool* taken)
{
    *taken = false;
    if (candidate.isEmpty() || rankOf(source) == DataSourceNone || refused(mapSource, map.isEmpty(), source))
        return false;
    const bool sourceChanged = mapSource != source;
    if (sourceChanged) {
        map.clear();
        mapSource = source;
    }
    for (auto it = candidate.cbegin(); it != candidate.cend(); ++it) {
        if (!it.value().isNull())
            map.insert(it.key(), it.value());
    }
    *taken = true;
    return sourceChanged;
}

} // namespace

ScanDerivedData& ScanDataCache::scanData(const QString& id)
{
    auto it = byId_.find(id);
    if (it == byId_.end())
        it = byId_.insert(id, ScanDerivedData {});
    return it.value();
}

const ScanDerivedData* ScanDataCache::findScanData(const QString& id) const
{
    const auto it = byId_.constFind(id);
    return it == byId_.cend() ? nullptr : &it.value();
}

bool ScanDataCache::setSliceRows(
    const QString& id, const QList<HeadSlicerSliceRow>& rows, int source, int revision)
{
    if (rows.isEmpty() || rankOf(source) == DataSourceNone)
        return false;
    ScanDerivedData& data = scanData(id);
    if (!replaceRanked(data.sliceRows, data.sliceSource, rows, source))
        return false;
    data.sliceRevision = source == DataSourceLocal ? (revision < 0 ? data.meshRevision : revision) : -1;
    return true;
}

bool ScanDataCache::setImages(const QString& id, const QMap<QString, QImage>& images, int source)
{
    if (images.isEmpty() || rankOf(source) == DataSourceNone)
        return false;
    ScanDerivedData& data = scanData(id);
    if (!replaceRanked(data.images, data.imagesSource, images, source))
        return false;
    data.imagesRevision = source == DataSourceLocal ? data.meshRevision : -1;
    return true;
}

bool ScanDataCache::setManualImages(const QString& id, const QMap<QString, QImage>& images, int source)
{
    if (images.isEmpty() || rankOf(source) == DataSourceNone)
        return false;
    ScanDerivedData& data = scanData(id);
    return replaceRanked(data.manualImages, data.manualImagesSource, images, source);
}

bool ScanDataCache::mergeImages(const QString& id, const QMap<QString, QImage>& images)
{
    if (images.isEmpty())
        return false;
    ScanDerivedData& data = scanData(id);
    bool taken = false;
    if (mergeRanked(data.images, data.imagesSource, images, DataSourceMainFlow, &taken))
        data.imagesRevision = -1;
    return taken;
}

bool ScanDataCache::mergeManualImages(const QString& id, const QMap<QString, QImage>& images, int source)
{
    if (images.isEmpty() || rankOf(source) == DataSourceNone)
        return false;
    ScanDerivedData& data = scanData(id);
    bool taken = false;
    mergeRanked(data.manualImages, data.manualImagesSource, images, source, &taken);
    return taken;
}

void ScanDataCache::bumpMeshRevision(const QString& id)
{
    ++scanData(id).meshRevision;
}

void ScanDataCache::setCloudSnapshot(const QString& id, bool hasData)
{
    scanData(id).cloudSnapshot = hasData;
}

void ScanDataCache::setAlignmentOrigin(const QString& id, int origin)
{
    scanData(id).alignmentOrigin = origin;
}

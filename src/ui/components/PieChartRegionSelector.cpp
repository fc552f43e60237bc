/*
 * Draws a ring divided into numbered angular regions and lets the user select, move and resize
 * them with the mouse. Angles are in degrees, clockwise from the top. The region list holds the
 * angles and colours, and the slices are a copy derived from it for hit tests and painting, so a
 * change to the list must be followed by rebuildSlices before the next paint or mouse event. A
 * press stores the drag mode, the region and its angles at that moment; moves pass the pointer
 * angle to dragTo, which picks a placement routine and writes the result back; the release clears
 * the drag state.
 */
#include "ui/components/PieChartRegionSelector.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A cell index divided by two is an angle in degrees, which largestFreeGap relies on when it
// converts its result.
constexpr int kCells = 720; // half-degree cells of the gap search
// Kept just under 360 because clockwise() gives 0 for two equal normalised angles, so a full turn
// could not be told from an empty span.
constexpr double kMaxSpan = 359.999999;
// Degrees between the positions tried when an edge or region is walked from where it is towards
// the pointer.
constexpr double kWalkStep = 0.25;
// Largest distance in degrees between two edges that findNeighbour still treats as one shared
// boundary.
constexpr double kNeighbourTolerance = 0.75;

double normalise(double a)
{
    a = std::fmod(a, 360.0);
    if (a < 0.0)
        a += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0, which would fall outside the
    // range [0, 360) that callers compare against.
    return a >= 360.0 ? 0.0 : a;
}

/// Clockwise span from `from` to `to`.
double clockwise(double from, double to)
{
    // Both angles must lie in 0 to 360. From 350 to 10 gives -340, so 20; equal angles give 0,
    // while a stored 0 to 360 gives 360.
    double s = to - from;
    return s < 0.0 ? s + 360.0 : s;
}

/// An angle difference taken into [-180, 180].
double signedDelta(double d)
{
    // Gives the shorter way round with its direction: 350 - 10 = 340 becomes -20, that is 20
    // degrees anticlockwise.
    d = std::fmod(d, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

double spanOf(const FlangeRegion& r) { return clockwise(r.startAngle, r.endAngle); }
// Tests the raw angles, because after normalise 0 and 360 are both 0 and the region would look
// empty.
bool isWholeCircle(const FlangeRegion& r) { return std::abs(r.endAngle - r.startAngle - 360.0) < 1e-6; }
bool spanAllowed(double span, double minSpan) { return span >= minSpan && span <= kMaxSpan; }

double circularDistance(double a, double b)
{
    // The second term handles edges on both sides of the top: 359.8 and 0.2 differ by 359.6, but
    // lie 0.4 apart.
    const double d = std::abs(normalise(a) - normalise(b));
    return std::min(d, 360.0 - d);
}

// A component outside 0 to 255 gives an invalid QColor, which paintEvent checks for before it
// darkens the fill.
QColor sliceColour(const FlangeRegion& r)
{
    const auto ok = [](int c) { return c >= 0 && c <= 255; };
    return ok(r.red) && ok(r.green) && ok(r.blue) ? QColor(r.red, r.green, r.blue) : QColor();
}
} // namespace

PieChartRegionSelector::PieChartRegionSelector(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(300, 300);
    // Without tracking, Qt sends move events only while a button is held, and the hover cursor in
    // mouseMoveEvent would not change.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

// ---- regions -------------------------------------------------------------------------------

void PieChartRegionSelector::rebuildSlices()
{
    // One slice is pushed per region in list order, so a slice's position equals its region's
    // index. handleAt and mousePressEvent depend on this when they index slices with
    // selectedIndex.
    slices.clear();
    for (std::size_t i = 0; i < regionList.size(); ++i) {
        const FlangeRegion& r = regionList[i];
        slices.push_back({r.startAngle, spanOf(r), static_cast<int>(i), sliceColour(r)});
    }
}

// The angles passed in are replaced. The first region takes the whole circle; a later one goes
// into the largest free gap or, if that is too narrow, into a piece cut from the largest region.
// If neither gives room, nothing is added and no signal is sent. The new region goes at the end,
// so existing indices and the selection stay valid.
void PieChartRegionSelector::addRegion(const FlangeRegion& region)
{
    FlangeRegion copy = region;
    if (regionList.empty()) {
        copy.startAngle = 0.0;
        copy.endAngle = 360.0;
    } else {
        const Gap gap = largestFreeGap();
        if (gap.width >= minSpan) {
            copy.startAngle = gap.start;
            // The width asked for is three times minSpan, held between 45 and 60 degrees: a
            // minSpan of 10 asks for 45, 18 for 54 and 30 for 60.
            copy.endAngle = gap.end;
        } else if (!shrinkLargestRegion(std::min(std::max(45.0, 3.0 * minSpan), 60.0), copy.startAngle,
                                        copy.endAngle)) {
            return;
        }
    }
    regionList.push_back(copy);
    rebuildSlices();
    Q_EMIT regionsChanged();
    update();
}

void PieChartRegionSelector::removeRegion(int index)
{
    if (index < 0 || index >= static_cast<int>(regionList.size()))
        return;
    regionList.erase(regionList.begin() + index);
    rebuildSlices();
    // The selection follows its region as indices shift: with 3 selected, removing 1 makes it 2,
    // and removing 3 clears it to -1. The slices are rebuilt first, so a listener to
    // regionSelected already meets the shortened list.
    if (index == selectedIndex) {
        selectedIndex = -1;
        Q_EMIT regionSelected(-1);
    } else if (index < selectedIndex) {
        --selectedIndex;
        Q_EMIT regionSelected(selectedIndex);
    }
    Q_EMIT regionsChanged();
    update();
}

void PieChartRegionSelector::clearRegions()
{
    regionList.clear();
    rebuildSlices();
    selectedIndex = -1;
    Q_EMIT regionsChanged();
    update();
}

void PieChartRegionSelector::setSelectedRegion(int index)
{
    // The early return, with the index stored before the signal, stops a loop when a listener
    // calls back with the index it has just received.
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    Q_EMIT regionSelected(index);
    update();
}

void PieChartRegionSelector::updateRegion(int index, const FlangeRegion& region)
{
    if (index < 0 || index >= static_cast<int>(regionList.size()))
        return;
    FlangeRegion& stored = regionList[index];
    // Only the other fields are taken from the argument. The angles belong to the dragging and
    // adding code, so a caller with an outdated copy cannot move the region.
    const double start = stored.startAngle, end = stored.endAngle;
    stored = region;
    stored.startAngle = start;
    stored.endAngle = end;
    rebuildSlices();
    Q_EMIT regionsChanged();
    update();
}

void PieChartRegionSelector::setDarkMode(bool dark)
{
    darkMode = dark;
    update();
}

// Regions are half open: the start belongs to them, the end does not, so two that share an edge do
// not overlap. Pass the region being tested as `exclude`, or it would collide with itself.
bool PieChartRegionSelector::insideOtherRegion(double angle, int exclude) const
{
    const double a = normalise(angle);
    for (std::size_t i = 0; i < regionList.size(); ++i) {
        if (static_cast<int>(i) == exclude)
            continue;
        const FlangeRegion& r = regionList[i];
        const double s = normalise(r.startAngle), e = normalise(r.endAngle);
        // A region across the top has s > e: 350 to 10 contains 355 and 5, but not 10. A whole
        // circle normalises to s == e, where the same test accepts every angle.
        if (s > e || isWholeCircle(r)) {
            if (a >= s || a < e)
                return true;
        } else if (s != e && s <= a && a < e) {
            return true;
        }
    }
    return false;
}

PieChartRegionSelector::Gap PieChartRegionSelector::largestFreeGap() const
{
    std::array<bool, kCells> taken {};
    for (const FlangeRegion& r : regionList) {
        const double s = normalise(r.startAngle), e = normalise(r.endAngle);
        // The start is rounded down and the end up, so a partly covered cell counts as taken: 10.3
        // to 20.2 takes cells 20 to 40, and free space begins again at 20.5.
        const int cs = std::clamp(static_cast<int>(std::floor(s / 360.0 * kCells)), 0, kCells - 1);
        const int ce = static_cast<int>(std::ceil(e / 360.0 * kCells));
        if (s > e || isWholeCircle(r)) {
            for (int j = cs; j < kCells; ++j)
                taken[j] = true;
            for (int j = 0; j < std::min(ce, kCells); ++j)
                taken[j] = true;
        } else {
            for (int j = cs; j < std::min(ce, kCells); ++j)
                taken[j] = true;
        }
    }

    int bestLength = 0, bestStart = 0;
    // A circle with no taken cell needs its own case: below, tail would be 720 and tailStart 0,
    // the loop would not run and the best length would stay 0.
    if (std::none_of(taken.begin(), taken.end(), [](bool t) { return t; })) {
        bestLength = kCells;
    } else {
        // Free cells at the end of the circle join a run that starts at cell 0.
        int tail = 0;
        while (tail < kCells && !taken[kCells - 1 - tail])
            ++tail;
        const int tailStart = kCells - tail;
        int j = 0;
        while (j < tailStart) {
            if (taken[j]) {
                ++j;
                continue;
            }
            const int runStart = j;
            while (j < kCells && !taken[j])
                ++j;
            int length = std::min(j, tailStart) - runStart;
            int start = runStart;
            // With one region from 100 to 300, cells 0 to 199 and 600 to 719 are free. They count
            // as one run of 320 cells starting at 600, which is 160 degrees from 300.
            if (runStart == 0 && tail > 0) {
                length += tail;
                start = tailStart;
            }
            if (length > bestLength) {
                bestLength = length;
                bestStart = start;
            }
        }
        if (taken[0] && tail > bestLength) { // a free tail that no run at cell 0 joined
            bestLength = tail;
            bestStart = tailStart;
        }
    }

    const double g = bestLength / 2.0;
    if (g < minSpan)
        return {};
    const double a = bestStart / 2.0;
    // The new region does not fill a wide gap but sits in its middle. For the 160 degrees from 300
    // and a minSpan of 10, the width is 60 and the start 300 + 80 - 30 = 350, so it runs to 50.
    const double w = std::min(std::max(60.0, 3.0 * minSpan), g);
    const double start = normalise(a + g / 2.0 - w / 2.0);
    return {w, start, normalise(start + w)};
}

// Cuts a piece off the clockwise end of the widest region and returns its edges in newStart and
// newEnd. On false, neither the regions nor the two outputs have been changed. The caller must
// rebuild the slices.
bool PieChartRegionSelector::shrinkLargestRegion(double want, double& newStart, double& newEnd)
{
    int largest = -1;
    double largestSpan = -1.0;
    for (std::size_t i = 0; i < regionList.size(); ++i) {
        const double s = spanOf(regionList[i]);
        // The strict comparison lets the first of several equally wide regions win.
        if (s > largestSpan) {
            largestSpan = s;
            largest = static_cast<int>(i);
        }
    }
    if (largest < 0 || largestSpan <= 2.0 * minSpan + 1e-6)
        return false;
    // The shrunken region keeps at least minSpan plus a small margin against rounding, even if the
    // new one then gets less than `want`.
    const double take = std::min(largestSpan - minSpan - 0.001, want);
    if (take < minSpan)
        return false;
    FlangeRegion& r = regionList[largest];
    const double l = normalise(r.startAngle), m = normalise(r.endAngle);
    // The ends of a (nearly) whole circle normalise to about the same angle, so the comparison of
    // l and m below cannot serve it. Taking 45 from 0 to 360 leaves 0 to 315 and gives 315 to 360.
    if (largestSpan >= 359.999) {
        const double o = normalise(l - take);
        if (l < 1e-9) {
            r.startAngle = 0.0;
            r.endAngle = o;
            newStart = o;
            newEnd = 360.0;
        } else {
            r.startAngle = l;
            r.endAngle = o;
            newStart = o;
            newEnd = l;
        }
        return true;
    }
    if (!(m > l + 1e-9) || std::abs(m - l - largestSpan) >= 2.0)
        return false;
    // Taking 45 from a region of 50 to 150 puts the cut at 105: the old region keeps 50 to 105 and
    // the new one gets 105 to 150.
    const double o = m - take;
    if (l + minSpan - 1e-9 >= o)
        return false;
    r.startAngle = l;
    r.endAngle = o;
    newStart = o;
    newEnd = m;
    return true;
}

// ---- geometry ------------------------------------------------------------------------------

double PieChartRegionSelector::outerRadius() const { return std::min(width(), height()) / 2.0 - 20.0; }

QPointF PieChartRegionSelector::centre() const { return {width() / 2.0, height() / 2.0}; }

QPointF PieChartRegionSelector::pointAt(double angle, double radius) const
{
    // Widget y grows downwards, hence the minus before the cosine: 0 degrees points up and 90 to
    // the right.
    const double rad = angle * M_PI / 180.0;
    return centre() + QPointF(radius * std::sin(rad), -radius * std::cos(rad));
}

double PieChartRegionSelector::pointerAngle(QPointF pos) const
{
    // The inverse of pointAt: the horizontal offset comes first in atan2, so that 0 is up and
    // angles grow clockwise. In a 300 by 300 widget, the point (300, 150) gives 90.
    double a = std::atan2(pos.x() - width() / 2.0, height() / 2.0 - pos.y()) * 180.0 / M_PI;
    return a < 0.0 ? a + 360.0 : a;
}

int PieChartRegionSelector::sliceAt(double a) const
{
    for (const PieSlice& s : slices) {
        const double t = s.start + s.span;
        // A slice may run past 360: start 350 with span 20 ends at 370, so it contains angles from
        // 350 up and those below 10.
        const bool contains = t <= 360.0 ? (s.start <= a && a < t) : (a >= s.start || a < t - 360.0);
        if (contains)
            return s.index;
    }
    return -1;
}

bool PieChartRegionSelector::onRing(QPointF pos) const
{
    const QPointF d = pos - centre();
    const double r = std::hypot(d.x(), d.y());
    const double outer = outerRadius();
    return r >= outer / 2.0 && r <= outer;
}

int PieChartRegionSelector::handleAt(QPointF pos) const
{
    // The selection can be -1, and setSelectedRegion stores an index without a range check, so it
    // is tested before slices is indexed.
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(slices.size()))
        return 0;
    const PieSlice& s = slices[selectedIndex];
    const double middle = 0.75 * outerRadius();
    const auto near = [&](double angle) {
        const QPointF d = pointAt(angle, middle) - pos;
        // The full handleSize serves as the catch radius, twice the radius paintEvent draws, which
        // makes the handles easier to hit.
        return std::hypot(d.x(), d.y()) <= handleSize;
    };
    // The results are dragMode values: 2 drags the start, 3 the end. The start wins where both
    // handles are in reach, as on a whole circle where they coincide.
    if (near(s.start))
        return 2;
    if (near(s.start + s.span))
        return 3;
    return 0;
}

// ---- dragging ------------------------------------------------------------------------------

void PieChartRegionSelector::findNeighbour(double boundary, bool startHandle)
{
    neighbourIndex = -1;
    neighbourStartTouches = false;
    neighbourFixedAngle = 0.0;
    // The first touching region in list order is taken. dragIndex must already be set, since the
    // dragged region would otherwise find itself.
    for (std::size_t i = 0; i < regionList.size(); ++i) {
        if (static_cast<int>(i) == dragIndex)
            continue;
        const FlangeRegion& r = regionList[i];
        const bool endTouches = circularDistance(r.endAngle, boundary) <= kNeighbourTolerance;
        const bool startTouches = circularDistance(r.startAngle, boundary) <= kNeighbourTolerance;
        // A start handle meets a neighbour's end first, an end handle its start.
        const bool first = startHandle ? endTouches : startTouches;
        const bool second = startHandle ? startTouches : endTouches;
        if (!first && !second)
            continue;
        neighbourIndex = static_cast<int>(i);
        neighbourStartTouches = startHandle ? !first : first;
        // The neighbour's far edge stays put while the shared one moves. Dragging a start at 90
        // next to a region of 30 to 90 stores 30 here.
        neighbourFixedAngle = normalise(neighbourStartTouches ? r.endAngle : r.startAngle);
        return;
    }
}

bool PieChartRegionSelector::regionFits(double start, double span, int self) const
{
    const double step = std::max(span / 40.0, 0.25);
    // Probes points along the span, a fortieth of it apart but at least 0.25 degrees: a span of 60
    // is probed every 1.5 degrees. The last probe lies just inside the end, because the end itself
    // may touch the next region's start.
    for (int k = 0; k * step < span - 1e-6; ++k) {
        if (insideOtherRegion(start + k * step, self))
            return false;
    }
    return !insideOtherRegion(start + span - 1e-4, self);
}

double PieChartRegionSelector::placeMovedRegion(double target, double span, int self) const
{
    // A target that fits is taken at once, so a region can be dragged across another into free
    // space beyond it.
    if (regionFits(target, span, self))
        return target;
    const double c = normalise(regionList[self].startAngle);
    const double diff = signedDelta(target - c);
    const double dir = diff >= 0.0 ? 1.0 : -1.0;
    for (int i = 0; i * kWalkStep <= std::abs(diff); ++i) {
        // Stops at the last start that fitted. A region of 100 to 130 pulled to 130 while another
        // begins at 150 gets as far as 120, because 120.25 would reach into the other.
        if (!regionFits(c + dir * i * kWalkStep, span, self))
            return normalise(c + dir * std::max(i - 1, 0) * kWalkStep);
    }
    return c;
}

double PieChartRegionSelector::placeFreeBoundary(double target, double fixed, bool startHandle, int self) const
{
    const auto valid = [&](double b) {
        // The span the region would have with its edge at b. It is checked first; then points
        // inside the region are probed, starting just past its start so that a touching edge does
        // not count.
        const double m = startHandle ? clockwise(b, fixed) : clockwise(fixed, b);
        if (!spanAllowed(m, minSpan))
            return false;
        const double regionStart = startHandle ? b : fixed;
        const double step = std::max(m / 40.0, 0.25);
        for (double u = 1e-4; u < m - 1e-4; u += step) {
            if (insideOtherRegion(regionStart + u, self))
                return false;
        }
        return true;
    };
    if (valid(target))
        return target;
    const FlangeRegion& r = regionList[self];
    const double c = normalise(startHandle ? r.startAngle : r.endAngle);
    const double diff = signedDelta(target - c);
    const double dir = diff >= 0.0 ? 1.0 : -1.0;
    for (int i = 0; i * kWalkStep <= std::abs(diff); ++i) {
        if (!valid(normalise(c + dir * i * kWalkStep)))
            return normalise(c + dir * std::max(i - 1, 0) * kWalkStep);
    }
    return c;
}

double PieChartRegionSelector::walkSharedBoundary(double from, double target, double fixed, bool startHandle) const
{
    const double m = signedDelta(target - from);
    // A shared edge moves in whole steps from its present place, so a smaller pointer movement
    // leaves it there until the distance adds up to a step.
    if (std::abs(m) + 1e-9 < kWalkStep)
        return from;
    const double dir = m >= 0.0 ? 1.0 : -1.0;
    double last = from;
    for (int i = 1; i * kWalkStep <= std::abs(m) + 1e-9; ++i) {
        const double g = normalise(from + dir * i * kWalkStep);
        const double own = startHandle ? clockwise(g, fixed) : clockwise(fixed, g);
        const double other = neighbourStartTouches ? clockwise(g, neighbourFixedAngle)
                                                   : clockwise(neighbourFixedAngle, g);
        // Both regions must keep an allowed span. With the dragged region from 0, the edge at 100,
        // the neighbour ending at 180 and a minSpan of 10, a pull to 175 stops at 170.
        if (!spanAllowed(own, minSpan) || !spanAllowed(other, minSpan))
            break;
        last = g;
    }
    return last;
}

void PieChartRegionSelector::dragTo(double a)
{
    if (dragIndex < 0 || dragIndex >= static_cast<int>(regionList.size()))
        return;
    FlangeRegion& r = regionList[dragIndex];
    // Measured from the press, not from the previous move, so no error builds up over many events.
    // A press at 350 and a pointer at 10 give -340, corrected to 20.
    double delta = a - pressAngle;
    if (delta > 180.0)
        delta -= 360.0;
    if (delta < -180.0)
        delta += 360.0;

    if (dragMode == 1) {
        const double start = placeMovedRegion(normalise(pressStart + delta), pressSpan, dragIndex);
        r.startAngle = start;
        r.endAngle = normalise(start + pressSpan);
    } else {
        const bool startHandle = dragMode == 2;
        const double target = startHandle ? normalise(pressStart + delta) : normalise(a);
        const double fixed = startHandle ? normalise(pressStart + pressSpan) : r.startAngle;
        double g;
        // An edge with no neighbour must avoid the other regions; a shared edge instead trades
        // width between two regions.
        if (neighbourIndex < 0)
            g = placeFreeBoundary(target, fixed, startHandle, dragIndex);
        else
            g = walkSharedBoundary(normalise(startHandle ? r.startAngle : r.endAngle), target, fixed, startHandle);
        const double span = startHandle ? clockwise(g, fixed) : clockwise(fixed, g);
        // Returning before anything is written keeps the dragged region and its neighbour in step.
        if (!spanAllowed(span, minSpan))
            return;
        r.startAngle = startHandle ? g : fixed;
        r.endAngle = startHandle ? fixed : g;
        // The neighbour gets the same g, so no gap or overlap opens at the edge: with g at 120,
        // regions of 40 to 100 and 100 to 200 become 40 to 120 and 120 to 200.
        if (neighbourIndex >= 0 && neighbourIndex < static_cast<int>(regionList.size())) {
            FlangeRegion& n = regionList[neighbourIndex];
            n.startAngle = neighbourStartTouches ? g : neighbourFixedAngle;
            n.endAngle = neighbourStartTouches ? neighbourFixedAngle : g;
        }
    }
    rebuildSlices();
    // Sent for each accepted mouse move, not just at the end of the drag, so listeners should be
    // quick.
    Q_EMIT regionsChanged();
    update();
}

// ---- input ---------------------------------------------------------------------------------

void PieChartRegionSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    const double angle = pointerAngle(pos);
    // Handles lie in the middle of the ring, so they must be tested before it; otherwise a press
    // on one would start a move.
    if (const int handle = handleAt(pos)) {
        const PieSlice& s = slices[selectedIndex];
        dragMode = handle;
        dragIndex = selectedIndex;
        pressAngle = angle;
        pressStart = s.start;
        pressSpan = s.span;
        // Looked up once per drag, so the same neighbour stays attached while the edge moves. The
        // end may exceed 360 here; circularDistance normalises it.
        findNeighbour(handle == 2 ? s.start : s.start + s.span, handle == 2);
        setCursor(Qt::SizeAllCursor);
        return;
    }
    const int hit = onRing(pos) ? sliceAt(angle) : -1;
    if (hit >= 0) {
        if (hit != selectedIndex) {
            selectedIndex = hit;
            Q_EMIT regionSelected(hit);
            update();
        }
        dragMode = 1;
        dragIndex = hit;
        pressAngle = angle;
        pressStart = slices[hit].start;
        pressSpan = slices[hit].span;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Reached by a press in the hole, outside the ring or on a free part of it, which clears the
    // selection.
    if (selectedIndex != -1) {
        selectedIndex = -1;
        Q_EMIT regionSelected(-1);
        update();
    }
}

void PieChartRegionSelector::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (dragMode == 0) {
        setCursor(handleAt(pos) ? Qt::SizeAllCursor : onRing(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    // Only the angle counts during a drag, so the pointer may leave the ring without ending it.
    dragTo(pointerAngle(pos));
}

void PieChartRegionSelector::mouseReleaseEvent(QMouseEvent*)
{
    if (dragMode == 0)
        return;
    // dragTo has already stored the angles, so only the drag state is left to reset.
    dragMode = 0;
    dragIndex = -1;
    neighbourIndex = -1;
    neighbourStartTouches = false;
    neighbourFixedAngle = 0.0;
    setCursor(Qt::ArrowCursor);
}

void PieChartRegionSelector::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Replaces QWidget's default handler, which would call mousePressEvent, so the second press of
    // a double click selects but starts no drag.
    if (event->button() != Qt::LeftButton || !onRing(event->position()))
        return;
    const int hit = sliceAt(pointerAngle(event->position()));
    if (hit >= 0 && hit != selectedIndex) {
        selectedIndex = hit;
        Q_EMIT regionSelected(hit);
        update();
    }
}

void PieChartRegionSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// ---- painting ------------------------------------------------------------------------------

void PieChartRegionSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double outer = outerRadius(), inner = outer / 2.0;
    const QPointF c = centre();
    const QRectF outerRect(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);

    QPainterPath ring;
    ring.addEllipse(outerRect);
    // Under the path's default odd-even fill, the second ellipse cuts the hole out of the first.
    ring.addEllipse(innerRect);
    p.setPen(Qt::NoPen);
    p.fillPath(ring, darkMode ? QColor(42, 47, 55) : ringColor);

    for (const PieSlice& s : slices) {
        QPainterPath sector;
        // Qt counts angles anticlockwise from three o'clock, hence 90 minus the angle and a
        // negative span. A region of 0 to 90 starts at Qt's 90 and sweeps to 0.
        sector.arcMoveTo(outerRect, 90.0 - s.start);
        sector.arcTo(outerRect, 90.0 - s.start, -s.span);
        // The inner arc runs back the other way; arcTo adds the line joining the two arcs, and
        // closeSubpath adds the other side.
        sector.arcTo(innerRect, 90.0 - s.start - s.span, s.span);
        sector.closeSubpath();
        QColor fill = s.color;
        // Each component drops to 72 percent, so 200 becomes 144. An invalid colour is left out,
        // because rebuilding it from its components would make it a valid black.
        if (darkMode && fill.isValid())
            fill = QColor(qRound(fill.red() * 0.72), qRound(fill.green() * 0.72), qRound(fill.blue() * 0.72));
        const bool selected = s.index == selectedIndex;
        if (selected) {
            p.setPen(QPen(selectionColor, 3));
            p.setBrush(fill.lighter(110));
        } else {
            p.setPen(QPen(fill.darker(120), 1));
            p.setBrush(fill);
        }
        p.drawPath(sector);

        QFont labelFont = font();
        labelFont.setBold(true);
        labelFont.setPointSize(10);
        p.setFont(labelFont);
        p.setPen(Qt::white);
        // The middle angle may exceed 360, which the sine and cosine in pointAt accept.
        const QPointF at = pointAt(s.start + s.span / 2.0, 0.75 * outer);
        p.drawText(QRectF(at.x() - 20, at.y() - 10, 40, 20), Qt::AlignCenter, QString::number(s.index + 1));
    }

    p.setPen(QPen(darkMode ? QColor(65, 72, 84) : QColor(200, 200, 200), 2));
    p.setBrush(darkMode ? QColor(32, 36, 44) : QColor(Qt::white));
    p.drawEllipse(c, inner, inner);

    // Drawn last so that neither the slices nor the centre disc cover the handles. The positions
    // must match those in handleAt, or presses would miss what is shown.
    if (selectedIndex >= 0 && selectedIndex < static_cast<int>(slices.size())) {
        const PieSlice& s = slices[selectedIndex];
        p.setPen(QPen(handleColor, 2));
        p.setBrush(handleFillColor);
        const double r = handleSize / 2.0;
        p.drawEllipse(pointAt(s.start, 0.75 * outer), r, r);
        p.drawEllipse(pointAt(s.start + s.span, 0.75 * outer), r, r);
    }
}

// Segment editing of the leg edge curl tool in the viewport and from its
// panel: split points, start markers, arrow drags, hover, nudges, the readout
// and everything handed to the overlay.

#include "tools/lowerextremity/LegEdgeCurlHandler.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/geometry/LegEdgeVec.h"
#include "viewport/LegEdgeCurlEvents.h"

#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Display pixels; used for start markers and for pending split points.
constexpr double kMarkerPickRadius = 22.0;
constexpr double kRimPickRadius = 36.0;
constexpr double kRimPickDepthTolerance = 6.0;
// Squared pixels, because hitTestArrow compares squared distances: 38 * 38 = 1444.
constexpr double kArrowTipPickRadius2 = 1444.0;
constexpr double kArrowLength = 7.2;
// Distance in mm from the segment midpoint to the point hitTestArrow tests, 1.6 times
// kArrowLength.
constexpr double kArrowTipOffset = 11.52;
constexpr double kHoverSize = 1.6;
constexpr double kDragGain = 0.5;
// Pixels that an arrow of kArrowLength must cover on screen; onDrag turns this into the lower
// limit it hands to dragToAngleDelta.
constexpr double kMinProjectedArrow = 6.0;
constexpr double kEditPi = 3.14159265358979323846;

/// Display position (x, y, depth) of a world point through `renderer`.
legedge::Vec3 projectToDisplay(vtkRenderer* renderer, const legedge::Vec3& p)
{
    // This overwrites the renderer's stored world and display points, and GetDisplayPoint returns
    // a pointer into the renderer, so the values are copied out at once.
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {d[0], d[1], d[2]};
}

// Shorter way round between two positions on a closed loop, from 0 to period / 2. With period 100,
// positions 98 and 3 differ by 95 one way and 5 the other, so the result is 5.
double circularDistance(double a, double b, double period)
{
    const double d = std::fmod(std::abs(a - b), period);
    return std::min(d, period - d);
}

/// Tip of the curl strip at `angleDeg` for a vertex at hinge distance h of a
/// strip of width w: (along, across) in mm, by midpoint integration.
std::pair<double, double> stripTip(double angleDeg, double h, double w)
{
    // A vertex beyond the strip width counts as lying on its end. w must be positive, which
    // arrowDirection checks before it calls.
    const double r = std::min(h / w, 1.0);
    double along = 0.0, across = 0.0;
    // The strip is walked in 256 equal steps from the hinge, adding up the step's direction at its
    // middle. At angle 0 each cosine is 1 and each sine 0, so the tip is (h, 0) for h up to w.
    for (int n = 1; n <= 256; ++n) {
        const double u = (n - 0.5) / 256.0 * r;
        const double phi = angleDeg * kEditPi / 180.0 * legedge::smootherstep(u);
        along += std::cos(phi) / 256.0 * r;
        across += std::sin(phi) / 256.0 * r;
    }
    return {along * w, across * w};
}

} // namespace

// ---- segment geometry -------------------------------------------------------------

bool LegEdgeCurlHandler::rimUsable(int loop) const
{
    // rims_ and rimStates_ are parallel arrays that may differ in size, so a loop must lie inside
    // both before either is indexed.
    return loop >= 0 && loop < int(rims_.size()) && loop < int(rimStates_.size());
}

double LegEdgeCurlHandler::rimPerimeter(int loop) const
{
    return rimUsable(loop) ? rims_[std::size_t(loop)].perimeter : 0.0;
}

// Arc position where a segment begins, wrapped into the perimeter. The loop must be usable, since
// rimStates_ is indexed before any check. A rim without starts gives 0, so its one segment runs
// round the whole loop from there.
double LegEdgeCurlHandler::segmentStart(int loop, int index) const
{
    const auto& starts = rimStates_[std::size_t(loop)].segments.starts;
    const double l = rimPerimeter(loop);
    if (starts.empty() || index < 0 || index >= int(starts.size()) || l <= 1e-9)
        return 0.0;
    return legedge::vec::wrapInto(starts[std::size_t(index)], l);
}

double LegEdgeCurlHandler::segmentLength(int loop, int index) const
{
    if (!rimUsable(loop))
        return 0.0;
    const double l = rimPerimeter(loop);
    const auto& starts = rimStates_[std::size_t(loop)].segments.starts;
    const int n = int(starts.size());
    // With fewer than two starts one segment covers the whole loop. A bad index also gives the
    // full perimeter.
    if (n < 2 || index < 0 || index >= n || l <= 1e-9)
        return l;
    // Adding l before fmod handles the segment that crosses the loop's origin. With l = 100 and
    // starts 10, 40 and 80, segment 2 is 10 - 80 + 100 = 30 long, and segment 0 is 130 mod 100 =
    // 30.
    return std::fmod(segmentStart(loop, (index + 1) % n) - segmentStart(loop, index) + l, l);
}

legedge::Vec3 LegEdgeCurlHandler::displayPoint(int id) const
{
    // displayPoints_ is a flat x, y, z list, so id 4 reads entries 12 to 14. An id outside it
    // gives the origin.
    if (id < 0 || std::size_t(3 * id + 2) >= displayPoints_.size())
        return {0.0, 0.0, 0.0};
    return {displayPoints_[3 * std::size_t(id)], displayPoints_[3 * std::size_t(id) + 1],
        displayPoints_[3 * std::size_t(id) + 2]};
}

// World point at an arc position on the displayed rim; any position is accepted, as it is wrapped
// first. A loop whose arc table does not match its vertices gives the origin.
legedge::Vec3 LegEdgeCurlHandler::rimPointAt(int loop, double position) const
{
    if (!rimUsable(loop))
        return {0.0, 0.0, 0.0};
    const legedge::RimLoop& rim = rims_[std::size_t(loop)];
    const auto& arc = rimStates_[std::size_t(loop)].arcPositions;
    const std::size_t n = rim.vertexIds.size();
    const double l = rim.perimeter;
    if (n < 2 || arc.size() != n || l <= 1e-9)
        return {0.0, 0.0, 0.0};
    const double s = legedge::vec::wrapInto(position, l);
    std::size_t k = 0;
    // Finds the last vertex at or before s, which needs arc in ascending order.
    while (k + 1 < n && arc[k + 1] <= s)
        ++k;
    const double edge = rim.edgeLengths[k];
    // The fraction comes from the stored edge length and is applied to the displayed edge, so the
    // point stays on the edge even where the two lengths differ. The clamp absorbs rounding, and a
    // zero-length edge gives its first vertex.
    const double t = edge > 1e-12 ? std::clamp((s - arc[k]) / edge, 0.0, 1.0) : 0.0;
    const legedge::Vec3 a = displayPoint(rim.vertexIds[k]);
    // The modulo supplies the closing edge from the last vertex back to the first. With arc 0, 4,
    // 10 and perimeter 15, s = 12 lies 2 / 5 = 0.4 along it.
    const legedge::Vec3 b = displayPoint(rim.vertexIds[(k + 1) % n]);
    return legedge::vec::add(a, legedge::vec::scale(legedge::vec::sub(b, a), t));
}

legedge::Vec3 LegEdgeCurlHandler::segmentMidpoint(int loop, int index) const
{
    if (!rimUsable(loop))
        return {0.0, 0.0, 0.0};
    // The sum may exceed the perimeter, and rimPointAt wraps it: with a perimeter of 100, start 90
    // and length 40 give 110, which is position 10.
    return rimPointAt(loop, segmentStart(loop, index) + segmentLength(loop, index) / 2.0);
}

// Direction in which the rim at the segment's middle moves as the angle grows, and how many mm it
// moves per degree. It takes the rim vertex nearest the middle and differentiates stripTip
// numerically. aim.ok stays false when band data is lacking or the vertex does not move.
LegEdgeCurlHandler::ArrowAim LegEdgeCurlHandler::arrowDirection(int loop, int index) const
{
    ArrowAim aim;
    if (!rimUsable(loop))
        return aim;
    const LegEdgeRimState& state = rimStates_[std::size_t(loop)];
    const legedge::RimLoop& rim = rims_[std::size_t(loop)];
    if (state.weights.bandIds.empty() || state.band.hingeDistance.empty() || rim.vertexIds.size() < 2)
        return aim;
    const double l = rim.perimeter;
    // A negative index stands for the whole loop at angle 0.
    const double start = index < 0 ? 0.0 : segmentStart(loop, index);
    const double length = index < 0 ? l : segmentLength(loop, index);
    const double middle = legedge::vec::wrapInto(start + length / 2.0, l);
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < state.arcPositions.size(); ++k) {
        const double d = circularDistance(state.arcPositions[k], middle, l);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    const int vertex = rim.vertexIds[nearest];
    // j is the vertex's place in the band list; hingeDistance, band, outward and normal are read
    // at that same place. A rim vertex outside the band gives no aim.
    const auto it = std::find(state.weights.bandIds.begin(), state.weights.bandIds.end(), vertex);
    if (it == state.weights.bandIds.end())
        return aim;
    const std::size_t j = std::size_t(it - state.weights.bandIds.begin());
    const double w = state.band.band.empty() ? state.band.fallbackBand : double(state.band.band[j]);
    // Written as a negation so that a NaN width is rejected as well as zero and negative ones.
    if (!(w > 0.0))
        return aim;
    const double h = state.band.hingeDistance[j];
    const auto& values = state.segments.values;
    const double theta = index < 0 || index >= int(values.size()) ? 0.0 : values[std::size_t(index)].angle;
    // The two samples lie exactly one degree apart, so their difference is already mm per degree
    // and needs no division.
    const auto minus = stripTip(theta - 0.5, h, w);
    const auto plus = stripTip(theta + 0.5, h, w);
    legedge::Vec3 d {0.0, 0.0, 0.0};
    // stripTip works in the strip's own plane; here its first coordinate goes along the vertex's
    // outward vector and its second along the normal.
    for (int c = 0; c < 3; ++c)
        d[std::size_t(c)] = (plus.first - minus.first) * state.band.outward[3 * j + std::size_t(c)]
            + (plus.second - minus.second) * state.band.normal[3 * j + std::size_t(c)];
    const double len = legedge::vec::norm(d);
    // A vertex on the hinge has h = 0, so both tips are (0, 0) and there is no direction to
    // normalise.
    if (len > 1e-9) {
        aim.ok = true;
        aim.direction = legedge::vec::scale(d, 1.0 / len);
        aim.mmPerDegree = len;
    }
    return aim;
}

// Gives an arrow a direction even when arrowDirection finds none. This serves drawing and hit
// testing; onPress asks arrowDirection itself, so an arrow with the radial fallback cannot be
// dragged. The loop must be usable.
legedge::Vec3 LegEdgeCurlHandler::arrowAimOrRadial(int loop, int index) const
{
    const ArrowAim aim = arrowDirection(loop, index);
    if (aim.ok)
        return aim.direction;
    return legedge::radialDirection(rimStates_[std::size_t(loop)].frame, segmentMidpoint(loop, index));
}

// ---- starts ---------------------------------------------------------------------

int LegEdgeCurlHandler::insertStart(int loop, double position)
{
    // Returns the index of the segment that begins at position, or -1 when the rim cannot take a
    // start.
    if (!rimUsable(loop) || rimPerimeter(loop) <= 1e-9)
        return -1;
    const double l = rimPerimeter(loop);
    const double s = legedge::vec::wrapInto(position, l);
    legedge::CurlSegments& seg = rimStates_[std::size_t(loop)].segments;
    const int n = int(seg.starts.size());
    if (n > 0 && seg.values.size() == seg.starts.size()) {
        // A start within the tolerance is reused, so a repeated split does not create a sliver
        // segment.
        for (int i = 0; i < n; ++i) {
            if (circularDistance(s, seg.starts[std::size_t(i)], l) <= startTolerance())
                return i;
        }
        int containing = 0;
        if (n >= 2) {
            for (int i = 1; i <= n; ++i) {
                const int prev = i - 1;
                // A segment contains s when the distance from its start to s is less than its
                // length. With l = 100 and starts 10, 40 and 80, s = 5 is 25 past the start at 80,
                // inside that segment's 30.
                if (segmentLength(loop, prev) > std::fmod(s - seg.starts[std::size_t(prev)] + l, l)) {
                    containing = prev;
                    break;
                }
            }
        }
        // Insertion right after the containing start keeps the starts in order round the loop,
        // though not always ascending: adding 5 to 10, 40, 80 gives 10, 40, 80, 5.
        seg.starts.insert(seg.starts.begin() + containing + 1, s);
        // The new segment copies the value of the one it was cut from, so a split alone does not
        // change angle or band. starts and values must grow together.
        seg.values.insert(seg.values.begin() + containing + 1, seg.values[std::size_t(containing)]);
        return containing + 1;
    }
    // The first start on a rim divides nothing: the single whole-loop segment keeps its value and
    // merely gets a defined beginning.
    const legedge::SegmentValue first
        = seg.values.empty() ? legedge::SegmentValue {0.0, defaultBand_} : seg.values[0];
    seg.starts = {s};
    seg.values = {first};
    return 0;
}

void LegEdgeCurlHandler::removeStart(int loop, int index)
{
    if (!rimUsable(loop))
        return;
    legedge::CurlSegments& seg = rimStates_[std::size_t(loop)].segments;
    const int n = int(seg.starts.size());
    if (n == 0 || seg.values.size() != seg.starts.size() || index < 0 || index >= n)
        return;
    // Without its last start the rim is one segment again, and that segment still needs one value.
    if (n == 1) {
        seg.starts.clear();
        seg.values = {seg.values[0]};
        return;
    }
    // The previous segment takes over the removed one's stretch, and the longer of the two decides
    // the value. With 20 mm before and 35 mm removed, the removed value wins; on a tie the
    // previous one stays. The lengths must be read before the erase changes them.
    const int prev = (index + n - 1) % n;
    if (segmentLength(loop, prev) < segmentLength(loop, index))
        seg.values[std::size_t(prev)] = seg.values[std::size_t(index)];
    seg.starts.erase(seg.starts.begin() + index);
    seg.values.erase(seg.values.begin() + index);
}

// Moves a start between its neighbours without passing them, so the order of starts and the
// meaning of indices survive a drag. Returns the position reached, or the argument unchanged when
// nothing could be moved.
double LegEdgeCurlHandler::moveStart(int loop, int index, double position)
{
    if (!rimUsable(loop))
        return position;
    legedge::CurlSegments& seg = rimStates_[std::size_t(loop)].segments;
    const int n = int(seg.starts.size());
    const double l = rimPerimeter(loop);
    if (n == 0 || seg.values.size() != seg.starts.size() || index < 0 || index >= n || l <= 1e-9)
        return position;
    const double s = legedge::vec::wrapInto(position, l);
    if (n == 1) {
        seg.starts[0] = s;
        return s;
    }
    const double prev = seg.starts[std::size_t((index + n - 1) % n)];
    // With two starts the previous and the next are the same one, and the subtraction would give 0
    // instead of the full loop.
    const double span = n == 2 ? l : std::fmod(seg.starts[std::size_t((index + 1) % n)] - prev + l, l);
    // The start keeps this distance from both neighbours: three mean edges, at least 1 mm, but no
    // more than 40 % of the span so that room remains. A span of 5 mm and a mean edge of 0.8 mm
    // give min(2.0, 2.4) = 2.0, leaving offsets 2 to 3.
    const double gap = std::min(0.4 * span, std::max(3.0 * vertexTriangles_.meanEdgeLength, 1.0));
    double offset = std::fmod(s - prev + l, l);
    // Offsets count forward from the previous start. With l = 100, previous 80, span 30 and gap
    // 2.4, a request for 20 has offset 40, is cut to 27.6 and ends at 107.6 - 100 = 7.6. A request
    // just behind the previous start therefore lands near the next one.
    offset = std::max(std::min(offset, span - gap), gap);
    seg.starts[std::size_t(index)] = std::fmod(prev + offset, l);
    return seg.starts[std::size_t(index)];
}

// ---- overlay --------------------------------------------------------------------

void LegEdgeCurlHandler::updateArrows()
{
    // Arrows are not shown while split points are being placed.
    if (splitMode_) {
        overlay_.hideArrows();
        return;
    }
    std::vector<LegEdgeCurlOverlay::Point> bases, directions;
    int highlighted = -1;
    int before = 0;
    for (int r = 0; r < int(rimStates_.size()); ++r) {
        const LegEdgeRimState& state = rimStates_[std::size_t(r)];
        if (arrowDrag_.active && arrowDrag_.loop == r)
            highlighted = before + arrowDrag_.index;
        before += int(state.segments.values.size());
        if (state.weights.bandIds.empty() || state.segments.values.empty())
            continue;
        for (int i = 0; i < int(state.segments.values.size()); ++i) {
            bases.push_back(segmentMidpoint(r, i));
            directions.push_back(arrowAimOrRadial(r, i));
        }
    }
    if (bases.empty()) {
        overlay_.hideArrows();
        return;
    }
    overlay_.setArrows(bases, directions, highlighted, kArrowLength);
}

void LegEdgeCurlHandler::refreshOverlay()
{
    std::vector<LegEdgeCurlOverlay::Polyline> rimLines;
    for (const legedge::RimLoop& rim : rims_) {
        LegEdgeCurlOverlay::Polyline line;
        for (int id : rim.vertexIds)
            line.push_back(displayPoint(id));
        rimLines.push_back(std::move(line));
    }
    overlay_.setRimLines(rimLines);
    if (rimStates_.empty()) {
        overlay_.clear();
        return;
    }
    std::vector<LegEdgeCurlOverlay::Point> markers;
    int highlightedMarker = -1;
    std::vector<LegEdgeCurlOverlay::Polyline> segments;
    int activeLine = -1;
    int before = 0;
    for (int r = 0; r < int(rimStates_.size()); ++r) {
        const LegEdgeRimState& state = rimStates_[std::size_t(r)];
        const legedge::RimLoop& rim = rims_[std::size_t(r)];
        const double l = rim.perimeter;
        // Only with one arc position per rim vertex may the code below index arcPositions by
        // vertex.
        const bool consistent
            = rim.vertexIds.size() >= 2 && state.arcPositions.size() == rim.vertexIds.size() && l > 1e-9;
        if (consistent) {
            for (int j = 0; j < int(state.segments.starts.size()); ++j) {
                // The highlight is an index into the combined marker list, so it is taken just
                // before the marker is added.
                if (markerDrag_.loop == r && markerDrag_.index == j)
                    highlightedMarker = int(markers.size());
                markers.push_back(rimPointAt(r, state.segments.starts[std::size_t(j)]));
            }
        }
        // Segments of all rims go into one list, so the active line is its index on the rim plus
        // the segment count of the rims before.
        if (r == activeRim_)
            activeLine = before + activeSegment_;
        before += int(state.segments.values.size());
        const std::size_t n = rim.vertexIds.size();
        for (int i = 0; i < int(state.segments.values.size()); ++i) {
            const double start = segmentStart(r, i);
            const double length = segmentLength(r, i);
            LegEdgeCurlOverlay::Polyline line {rimPointAt(r, start)};
            if (consistent) {
                std::size_t k = 0;
                // Finds the first vertex past the start. If the start lies beyond the last vertex,
                // k equals n and the modulo below continues at vertex 0.
                while (k < n && state.arcPositions[k] <= start)
                    ++k;
                for (std::size_t step = 0; step < n; ++step) {
                    const std::size_t v = (k + step) % n;
                    // Distance from the segment's start, going forward. With l = 100, start 80,
                    // length 30 and a vertex every 10, those at 90 and 0 have offsets 10 and 20
                    // and are added; the one at 10 has offset 30 and ends the walk. Vertices on
                    // the ends are left out because rimPointAt supplies both ends.
                    const double offset = std::fmod(state.arcPositions[v] - start + l, l);
                    if (offset >= 1e-9 && offset < length - 1e-9)
                        line.push_back(displayPoint(rim.vertexIds[v]));
                    else if (step > 0 && offset >= length - 1e-9)
                        break;
                }
            }
            // For a segment covering the whole loop this wraps to the start point and closes the
            // line.
            line.push_back(rimPointAt(r, start + length));
            segments.push_back(std::move(line));
        }
    }
    overlay_.setStartMarkers(markers, highlightedMarker);
    overlay_.setSegments(segments, activeRim_ >= 0 && activeRim_ < int(rimStates_.size()) ? activeLine : -1);
    if (pendingSplits_.empty()) {
        overlay_.hideSplitPoints();
    } else {
        std::vector<LegEdgeCurlOverlay::Point> points;
        for (const PendingSplit& p : pendingSplits_)
            points.push_back(rimPointAt(p.loop, p.position));
        overlay_.setSplitPoints(points);
    }
    updateArrows();
}

// Shows the active segment's angle and band at the cursor, or the blocked message when the drag
// cannot be turned into an angle. Without a valid active segment it shows angle 0 and the default
// band.
void LegEdgeCurlHandler::updateReadout(bool blocked, double x, double y)
{
    QString text;
    if (blocked) {
        text = QStringLiteral(" %1 ").arg(Lang::tr("leg_edge_curl_readout_blocked"));
    } else {
        double angle = 0.0;
        double band = defaultBand_;
        if (rimUsable(activeRim_) && activeSegment_ >= 0
            && activeSegment_ < int(rimStates_[std::size_t(activeRim_)].segments.values.size())) {
            const auto& value
                = rimStates_[std::size_t(activeRim_)].segments.values[std::size_t(activeSegment_)];
            angle = value.angle;
            band = value.band;
        }
        // The multi-argument arg fills the markers in one pass, so a percent sign in a translated
        // text is not taken for a marker.
        text = QStringLiteral(" %1 %2°   (%3 %4 %5) ")
                   .arg(Lang::tr("leg_edge_curl_readout_angle"), QString::number(angle, 'f', 1),
                       Lang::tr("leg_edge_curl_band"), ortivex::measure::lengthValue(band, 1),
                       ortivex::measure::unitSuffix());
    }
    overlay_.setReadout(text.toUtf8().constData(), int(x), int(y));
}

// ---- picking --------------------------------------------------------------------

LegEdgeCurlHandler::RimVertexRef LegEdgeCurlHandler::pickRimVertex(
    vtkRenderer* renderer, double x, double y, double radius)
{
    if (!renderer)
        return {};
    // The two scratch lists are filled in step: three display coordinates in one, the rim and
    // vertex in the other. The index that pickHandle returns therefore leads back to its vertex.
    // Callers read a negative loop as a miss.
    pickScratch_.clear();
    pickScratchRefs_.clear();
    for (int r = 0; r < int(rims_.size()); ++r) {
        const auto& ids = rims_[std::size_t(r)].vertexIds;
        for (int k = 0; k < int(ids.size()); ++k) {
            const legedge::Vec3 d = projectToDisplay(renderer, displayPoint(ids[std::size_t(k)]));
            pickScratch_.insert(pickScratch_.end(), d.begin(), d.end());
            pickScratchRefs_.push_back({r, k});
        }
    }
    const int picked = legedge::pickHandle(
        pickScratch_.data(), int(pickScratchRefs_.size()), x, y, radius, kRimPickDepthTolerance);
    return picked < 0 ? RimVertexRef {} : pickScratchRefs_[std::size_t(picked)];
}

std::pair<int, int> LegEdgeCurlHandler::hitTestArrow(vtkRenderer* renderer, double x, double y) const
{
    std::pair<int, int> hit {-1, -1};
    if (!renderer)
        return hit;
    // Starting at the limit with a strict comparison means a tip exactly 38 pixels away is a miss,
    // and of two equally near tips the first is kept.
    double best = kArrowTipPickRadius2;
    for (int r = 0; r < int(rimStates_.size()); ++r) {
        const LegEdgeRimState& state = rimStates_[std::size_t(r)];
        if (state.weights.bandIds.empty() || state.segments.values.empty())
            continue;
        for (int i = 0; i < int(state.segments.values.size()); ++i) {
            const legedge::Vec3 tip = legedge::vec::add(
                segmentMidpoint(r, i), legedge::vec::scale(arrowAimOrRadial(r, i), kArrowTipOffset));
            const legedge::Vec3 d = projectToDisplay(renderer, tip);
            // Only the distance on screen counts here; depth is not compared.
            const double d2 = (d[0] - x) * (d[0] - x) + (d[1] - y) * (d[1] - y);
            if (d2 < best) {
                best = d2;
                hit = {r, i};
            }
        }
    }
    return hit;
}

std::pair<int, int> LegEdgeCurlHandler::hitTestMarker(vtkRenderer* renderer, double x, double y) const
{
    std::pair<int, int> hit {-1, -1};
    if (!renderer)
        return hit;
    double best = kMarkerPickRadius;
    for (int r = 0; r < int(rimStates_.size()); ++r) {
        const auto& seg = rimStates_[std::size_t(r)].segments;
        // Starts and values that do not match in number are skipped, because a hit is used as an
        // index into both.
        if (seg.starts.empty() || seg.starts.size() != seg.values.size())
            continue;
        for (int j = 0; j < int(seg.starts.size()); ++j) {
            const legedge::Vec3 d = projectToDisplay(renderer, rimPointAt(r, seg.starts[std::size_t(j)]));
            const double dist = std::hypot(d[0] - x, d[1] - y);
            if (dist < best) {
                best = dist;
                hit = {r, j};
            }
        }
    }
    return hit;
}

// ---- viewport events ------------------------------------------------------------

void LegEdgeCurlHandler::grabbed(bool value)
{
    // Both press handlers report through this on every path, true when the press took a handle or
    // split point and false when it did not.
    if (ctx_.bus)
        ctx_.bus->publish(LegEdgeHandleGrabbedEvent {value});
}

// Tries an arrow first, then a start marker, then in split mode a rim vertex; the first hit ends
// the search. A drag begun here is carried on by onDrag and ended by onRelease.
void LegEdgeCurlHandler::onPress(double x, double y, vtkRenderer* renderer)
{
    // Drops any drag left from before, so that onDrag cannot act on an old target after a press
    // that hits nothing.
    markerDrag_ = {};
    arrowDrag_ = {};
    if (!active_ || rims_.empty()) {
        grabbed(false);
        return;
    }
    const auto arrow = hitTestArrow(renderer, x, y);
    const ArrowAim aim = arrow.first >= 0 ? arrowDirection(arrow.first, arrow.second) : ArrowAim {};
    if (aim.ok) {
        const legedge::Vec3 base = segmentMidpoint(arrow.first, arrow.second);
        const legedge::Vec3 a = projectToDisplay(renderer, base);
        // Projects a point 10 mm further along the aim to measure pixels per mm on screen at this
        // spot.
        const legedge::Vec3 b
            = projectToDisplay(renderer, legedge::vec::add(base, legedge::vec::scale(aim.direction, 10.0)));
        arrowDrag_.active = true;
        arrowDrag_.loop = arrow.first;
        arrowDrag_.index = arrow.second;
        // onDrag adds the whole offset since the press to this angle, so rounding does not build
        // up from move to move.
        arrowDrag_.startAngle
            = rimStates_[std::size_t(arrow.first)].segments.values[std::size_t(arrow.second)].angle;
        arrowDrag_.pressX = x;
        arrowDrag_.pressY = y;
        arrowDrag_.mmPerDegree = aim.mmPerDegree;
        // Pixels the rim moves per degree: 0.2 mm per degree with 10 mm covering 50 pixels gives
        // 0.2 * 50 / 10 = 1.
        arrowDrag_.pixelsPerDegree[0] = aim.mmPerDegree * (b[0] - a[0]) / 10.0;
        arrowDrag_.pixelsPerDegree[1] = aim.mmPerDegree * (b[1] - a[1]) / 10.0;
        setActive(arrow.first, arrow.second);
        updateArrows();
        updateReadout(false, x, y);
        publishStatus();
        grabbed(true);
        render();
        return;
    }
    const auto marker = hitTestMarker(renderer, x, y);
    if (marker.first >= 0) {
        markerDrag_ = {marker.first, marker.second,
            rimStates_[std::size_t(marker.first)].segments.starts[std::size_t(marker.second)]};
        arrowDrag_.pressX = x;
        arrowDrag_.pressY = y;
        setActive(marker.first, marker.second);
        refreshOverlay();
        publishStatus();
        grabbed(true);
        render();
        return;
    }
    if (splitMode_) {
        const RimVertexRef v = pickRimVertex(renderer, x, y, kRimPickRadius);
        if (v.loop >= 0) {
            grabbed(true);
            // pendingSplits_ is not touched here; the event carries a rim and an arc position, the
            // same pair that onSplitPoint takes.
            if (ctx_.bus)
                ctx_.bus->publish(LegEdgeSplitPointEvent {
                    v.loop, rimStates_[std::size_t(v.loop)].arcPositions[std::size_t(v.vertex)]});
            return;
        }
    }
    grabbed(false);
}

void LegEdgeCurlHandler::onDrag(double x, double y, vtkRenderer* renderer)
{
    if (!active_)
        return;
    if (arrowDrag_.active) {
        // Pixels per degree that the arrow would give if its kArrowLength covered
        // kMinProjectedArrow pixels. At 0.2 mm per degree that is 0.2 * 6 / 7.2, about 0.17.
        const double minLength = arrowDrag_.mmPerDegree <= 1e-12
            ? 0.0
            : arrowDrag_.mmPerDegree * kMinProjectedArrow / kArrowLength;
        const legedge::DragDelta d = legedge::dragToAngleDelta(
            arrowDrag_.pixelsPerDegree, x - arrowDrag_.pressX, y - arrowDrag_.pressY, kDragGain, minLength);
        const int loop = arrowDrag_.loop;
        if (rimUsable(loop) && arrowDrag_.index >= 0
            && arrowDrag_.index < int(rimStates_[std::size_t(loop)].segments.values.size()))
            rimStates_[std::size_t(loop)].segments.values[std::size_t(arrowDrag_.index)].angle
                = std::clamp(arrowDrag_.startAngle + d.delta, -180.0, 180.0);
        // An angle change affects one rim, so only its band is rebuilt. The merge must follow, and
        // the preview come after it, to work from the new weights.
        if (rimUsable(loop))
            rebuildRimBand(loop);
        mergeRimWeights();
        updatePreview();
        refreshOverlay();
        updateReadout(d.blocked, x, y);
        publishStatus();
        render();
        return;
    }
    if (markerDrag_.loop >= 0 && markerDrag_.index >= 0) {
        const RimVertexRef v = pickRimVertex(renderer, x, y, kRimPickRadius);
        // The marker stays where it is while the cursor is over another rim or off the rims.
        if (v.loop != markerDrag_.loop)
            return;
        // The target is a vertex's arc position, so the marker steps from vertex to vertex, except
        // where moveStart holds it off a neighbour.
        moveStart(
            v.loop, markerDrag_.index, rimStates_[std::size_t(v.loop)].arcPositions[std::size_t(v.vertex)]);
        rebuildAllBands();
        showEdit();
    }
}

void LegEdgeCurlHandler::onRelease()
{
    // Both flags are read before the work below resets or may change them, as the final status and
    // render depend on them.
    const bool wasArrowDrag = arrowDrag_.active;
    const bool wasStale = qualityStale_;
    markerDrag_ = {};
    arrowDrag_ = {};
    // Captured once, at the first release where merged weights exist; later releases keep it.
    if (restState_.empty() && !mergedWeights_.bandIds.empty())
        restState_ = legedge::captureRestState(view(), vertexTriangles_, mergedWeights_, meshArea_);
    // Stale quality is brought up to date when the drag ends.
    if (wasStale && !displayPoints_.empty())
        evaluateQuality();
    if (resultCopyDirty_)
        refreshResultCopy();
    if (wasArrowDrag) {
        overlay_.hideReadout();
        // arrowDrag_ is already cleared, so this redraw drops the highlight.
        updateArrows();
    }
    if (wasArrowDrag || wasStale) {
        publishStatus();
        render();
    }
}

void LegEdgeCurlHandler::onHover(double x, double y, vtkRenderer* renderer)
{
    if (!active_ || rims_.empty())
        return;
    const RimVertexRef v = pickRimVertex(renderer, x, y, kRimPickRadius);
    // Moving within reach of the same vertex changes nothing, so no render is requested.
    if (v == hover_)
        return;
    hover_ = v;
    if (v.loop < 0) {
        overlay_.hideHover();
    } else {
        const int id = rims_[std::size_t(v.loop)].vertexIds[std::size_t(v.vertex)];
        if (id >= 0 && std::size_t(3 * id + 2) < displayPoints_.size())
            overlay_.showHover(displayPoint(id), kHoverSize);
        else
            overlay_.hideHover();
    }
    render();
}

// Outside split mode this removes the start marker under the cursor; in split mode it takes back
// the nearest pending split point.
void LegEdgeCurlHandler::onSecondaryPress(double x, double y, vtkRenderer* renderer)
{
    if (!active_ || rims_.empty()) {
        grabbed(false);
        return;
    }
    if (!splitMode_) {
        const auto marker = hitTestMarker(renderer, x, y);
        if (marker.first < 0) {
            grabbed(false);
            return;
        }
        grabbed(true);
        removeStart(marker.first, marker.second);
        // Keeps the active index in range: with three segments and index 2 active, removal leaves
        // two and the index becomes 1.
        if (marker.first == activeRim_)
            activeSegment_ = std::min(
                activeSegment_, int(rimStates_[std::size_t(marker.first)].segments.values.size()) - 1);
        rebuildAllBands();
        showEdit();
        return;
    }
    int nearest = -1;
    double best = kMarkerPickRadius;
    // Without a renderer the loop does not run, so nothing is found and the press counts as not
    // taken.
    for (int i = 0; renderer && i < int(pendingSplits_.size()); ++i) {
        const legedge::Vec3 d = projectToDisplay(renderer,
            rimPointAt(pendingSplits_[std::size_t(i)].loop, pendingSplits_[std::size_t(i)].position));
        const double dist = std::hypot(d[0] - x, d[1] - y);
        if (dist < best) {
            best = dist;
            nearest = i;
        }
    }
    if (nearest < 0) {
        grabbed(false);
        return;
    }
    pendingSplits_.erase(pendingSplits_.begin() + nearest);
    grabbed(true);
    refreshOverlay();
    publishStatus();
    render();
}

// ---- panel requests ---------------------------------------------------------------

void LegEdgeCurlHandler::onSegmentActivated(int loop, int index)
{
    // Requests for a rim or segment that does not exist are ignored.
    if (!rimUsable(loop) || index < 0 || index >= int(rimStates_[std::size_t(loop)].segments.values.size()))
        return;
    setActive(loop, index);
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::onSplitBegin()
{
    if (!active_ || rimStates_.empty())
        return;
    // Set before the refresh, because updateArrows hides the arrows by this flag.
    splitMode_ = true;
    pendingSplits_.clear();
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::onSplitPoint(int loop, double position)
{
    if (!splitMode_ || !rimUsable(loop) || rimPerimeter(loop) <= 1e-9)
        return;
    const double l = rimPerimeter(loop);
    const double s = legedge::vec::wrapInto(position, l);
    const double tolerance = startTolerance();
    for (double start : rimStates_[std::size_t(loop)].segments.starts) {
        // Points too close to a start or to another pending point are dropped. The distance runs
        // round the loop: with perimeter 100 and a tolerance of 0.5, position 0.1 is 0.3 from a
        // start at 99.8 and is ignored.
        if (circularDistance(s, start, l) <= tolerance)
            return;
    }
    for (const PendingSplit& p : pendingSplits_) {
        if (p.loop == loop && circularDistance(s, p.position, l) <= tolerance)
            return;
    }
    // The point only waits here; the segments stay as they are until onSplitCommit.
    pendingSplits_.push_back({loop, s});
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::onSplitCommit()
{
    if (!splitMode_)
        return;
    // Must be off before any refresh below, or the arrows would stay hidden.
    splitMode_ = false;
    if (pendingSplits_.empty()) {
        refreshOverlay();
        publishStatus();
        render();
        return;
    }
    int lastLoop = -1, lastIndex = -1;
    for (const PendingSplit& p : pendingSplits_) {
        // Points go in one after another, so a later one can cut a segment that an earlier one
        // made. On a rim without starts the first point still leaves one segment, and the second
        // makes it two.
        const int index = insertStart(p.loop, p.position);
        if (index >= 0) {
            lastLoop = p.loop;
            lastIndex = index;
        }
    }
    pendingSplits_.clear();
    // The segment from the last inserted point becomes the active one; its index is still valid
    // because no insertion follows it.
    if (lastLoop >= 0)
        setActive(
            lastLoop, std::min(lastIndex, int(rimStates_[std::size_t(lastLoop)].segments.values.size()) - 1));
    rebuildAllBands();
    showEdit();
}

void LegEdgeCurlHandler::onSplitCancel()
{
    if (!splitMode_)
        return;
    // Only the pending points are dropped; starts and values were not changed during split mode,
    // so no band is rebuilt.
    splitMode_ = false;
    pendingSplits_.clear();
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::onSegmentRemoved(int loop, int index)
{
    if (!rimUsable(loop))
        return;
    const auto& seg = rimStates_[std::size_t(loop)].segments;
    // A rim without starts has just its whole-loop segment, which cannot be removed.
    if (seg.starts.empty() || seg.starts.size() != seg.values.size() || index < 0
        || index >= int(seg.starts.size()))
        return;
    // Removing a segment means deleting its start, so its stretch joins the previous segment.
    removeStart(loop, index);
    if (loop == activeRim_)
        activeSegment_
            = std::min(activeSegment_, int(rimStates_[std::size_t(loop)].segments.values.size()) - 1);
    rebuildAllBands();
    showEdit();
}

void LegEdgeCurlHandler::onNudge(int step, bool fine)
{
    if (step == 0 || !active_ || mergedWeights_.bandIds.empty() || !rimUsable(activeRim_)
        || activeSegment_ < 0
        || activeSegment_ >= int(rimStates_[std::size_t(activeRim_)].segments.values.size()))
        return;
    const double a = rimStates_[std::size_t(activeRim_)].segments.values[std::size_t(activeSegment_)].angle;
    const double d = fine ? 0.1 : 1.0;
    // Only the sign of step counts. The result snaps to whole steps: 12.3 goes up to 13 or down to
    // 11, and in fine mode to 12.4 or 12.2.
    const double next = std::clamp(std::round((a + (step > 0 ? d : -d)) / d) * d, -180.0, 180.0);
    // At the limit of 180 degrees the clamped value equals the old one and no update is made.
    if (std::abs(next - a) >= 1e-9)
        setSegmentAngle(activeRim_, activeSegment_, next);
}

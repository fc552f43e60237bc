/*
 * Cuts a mesh with a horizontal plane and turns the loose cut segments into one ordered ring of
 * points. Data runs from the cutter through mesh::joinLineSegments into measured pieces; the
 * longest becomes the chain, and nearby open pieces are attached to its ends. No state is kept
 * between calls. The chain leaves its closing edge implicit, so length code has to add the step
 * from the last point to the first.
 */
#include "tools/headanalysis/HorizontalContour.h"

#include "scene/SegmentChains.h"

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace headanalysis {

namespace {

using Point = std::array<double, 3>;

constexpr double kMinPieceLengthMm = 2.0;
constexpr double kMaxJoinGapMm = 40.0;
constexpr double kCloseTolMm = 1e-6;

double planar(const Point& a, const Point& b)
{
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// For a closed piece, length includes the edge from the last point back to the first, so open and
// closed pieces compare fairly.
struct Piece {
    ContourChain points;
    bool closed = false;
    double length = 0.0;
};

// Needs count of at least 1, because front, back and ids[count - 1] are read unchecked;
// collectPieces passes 2 or more.
Piece pieceOfCell(vtkPoints* points, vtkIdType count, const vtkIdType* ids)
{
    Piece piece;
    piece.points.reserve(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        Point p;
        points->GetPoint(ids[i], p.data());
        piece.points.push_back(p);
    }
    const bool endsMeet = planar(piece.points.front(), piece.points.back()) < kCloseTolMm;
    piece.closed = ids[0] == ids[count - 1] || endsMeet;
    if (piece.closed && piece.points.size() >= 3 && endsMeet)
        piece.points.pop_back();
    for (std::size_t i = 1; i < piece.points.size(); ++i)
        piece.length += planar(piece.points[i - 1], piece.points[i]);
    // A square of side 10 given as five points drops the repeated one, sums 30 in the loop and
    // gains the closing 10 here.
    if (piece.closed && piece.points.size() > 1)
        piece.length += planar(piece.points.back(), piece.points.front());
    return piece;
}

std::vector<Piece> collectPieces(vtkPolyData* strips)
{
    std::vector<Piece> pieces;
    vtkPoints* points = strips->GetPoints();
    vtkCellArray* lines = strips->GetLines();
    if (!points || !lines)
        return pieces;
    vtkNew<vtkIdList> ids;
    lines->InitTraversal();
    while (lines->GetNextCell(ids)) {
        if (ids->GetNumberOfIds() < 2)
            continue;
        Piece piece = pieceOfCell(points, ids->GetNumberOfIds(), ids->GetPointer(0));
        if (piece.points.size() >= 2 && piece.length >= kMinPieceLengthMm)
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

/// One pass of the open-chain join; false when no piece was within reach.
bool joinNearestPiece(ContourChain& chain, std::vector<Piece>& rest)
{
    double best = kMaxJoinGapMm;
    int bestPiece = -1;
    int bestCase = -1;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i].closed)
            continue;
        const ContourChain& p = rest[i].points;
        // Cases 0 and 1 extend the chain's back, 2 and 3 its front. In 1 and 3 the piece runs the
        // wrong way and is reversed before insertion.
        const double gaps[4] = {planar(chain.back(), p.front()), planar(chain.back(), p.back()),
            planar(chain.front(), p.back()), planar(chain.front(), p.front())};
        for (int c = 0; c < 4; ++c) {
            // The strict comparison leaves out a gap of exactly 40 mm and lets the earlier piece
            // and lower case win a tie.
            if (gaps[c] < best) {
                best = gaps[c];
                bestPiece = static_cast<int>(i);
                bestCase = c;
            }
        }
    }
    if (bestPiece < 0)
        return false;
    // The points are moved out first, since the erase shifts later pieces into this slot.
    ContourChain piece = std::move(rest[static_cast<std::size_t>(bestPiece)].points);
    rest.erase(rest.begin() + bestPiece);
    if (bestCase == 1 || bestCase == 3)
        std::reverse(piece.begin(), piece.end());
    if (bestCase <= 1)
        chain.insert(chain.end(), piece.begin(), piece.end());
    else
        chain.insert(chain.begin(), piece.begin(), piece.end());
    return true;
}

} // namespace

ContourChain mainContourChain(vtkPolyData* segments)
{
    if (!segments || segments->GetNumberOfPoints() == 0)
        return {};
    std::vector<Piece> pieces = collectPieces(mesh::joinLineSegments(segments));
    if (pieces.empty())
        return {};
    std::size_t longest = 0;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].length > pieces[longest].length)
            longest = i;
    }
    Piece main = std::move(pieces[longest]);
    // Taken out of the list so that the chain cannot be joined to itself.
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(longest));
    ContourChain chain = std::move(main.points);
    if (!main.closed) {
        // Each successful pass removes one piece, so the loop ends; closed pieces stay in the list
        // and are passed over.
        while (!pieces.empty() && joinNearestPiece(chain, pieces)) { }
    }
    if (chain.size() <= 2)
        return {};
    return chain;
}

ContourChain horizontalContourChain(vtkPolyData* mesh, double z)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    // The cutter owns its output, so the chain is built as a separate value before the cutter goes
    // out of scope.
    return mainContourChain(cutter->GetOutput());
}

double closedChainLength(const ContourChain& chain)
{
    if (chain.size() < 2)
        return 0.0;
    auto dist = [](const Point& a, const Point& b) {
        return std::sqrt(
            (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    };
    // Starting with the closing edge, a 3-4-5 triangle gives 12 and two points 10 mm apart give
    // 20.
    double length = dist(chain.back(), chain.front());
    for (std::size_t i = 1; i < chain.size(); ++i)
        length += dist(chain[i - 1], chain[i]);
    return length;
}

} // namespace headanalysis

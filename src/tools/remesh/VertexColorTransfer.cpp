/*
 * Gives a surface the point colours of another by interpolating them at the closest source point.
 * Both public functions choose the array through colourSource and ask for one colour tuple per
 * source point. The transfer runs in parallel over the result's points: source colours are only
 * read and each point writes its own slot of a preallocated array, so the writes need no lock.
 */
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "tools/remesh/VertexColorTransfer.h"

#include <vtkGenericCell.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <vector>

namespace remesh_detail {

namespace {

// Active scalars win, then the usable array with the lowest index. Float arrays and one-component
// byte arrays are passed over.
vtkUnsignedCharArray* colourSource(vtkPolyData* source)
{
    auto usable = [](vtkDataArray* array) {
        auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
        const int comps = colours ? colours->GetNumberOfComponents() : 0;
        return (comps == 3 || comps == 4) ? colours : nullptr;
    };
    vtkPointData* pd = source->GetPointData();
    if (auto* active = usable(pd->GetScalars()))
        return active;
    for (int i = 0; i < pd->GetNumberOfArrays(); ++i)
        if (auto* array = usable(pd->GetArray(i)))
            return array;
    return nullptr;
}

} // namespace

bool hasTransferableColors(vtkPolyData* source)
{
    vtkUnsignedCharArray* src = source ? colourSource(source) : nullptr;
    return src && src->GetNumberOfTuples() == source->GetNumberOfPoints();
}

void transferVertexColors(vtkPolyData* source, vtkPolyData* result, vtkStaticCellLocator* locator)
{
    vtkUnsignedCharArray* src = colourSource(source);
    // Colours are looked up by source point id below, so with fewer tuples than points the loop
    // would read past the end of the array.
    if (!src || !result || !locator || src->GetNumberOfTuples() != source->GetNumberOfPoints())
        return;
    const int comps = src->GetNumberOfComponents();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(comps);
    colours->SetNumberOfTuples(result->GetNumberOfPoints());
    colours->SetName(src->GetName() ? src->GetName() : (comps == 4 ? "RGBA" : "RGB"));
    const unsigned char* in = src->GetPointer(0);
    unsigned char* out = colours->GetPointer(0);

    // FindClosestPoint writes the cell it finds into the object passed in, so each thread needs a
    // cell of its own.
    tbb::enumerable_thread_specific<vtkSmartPointer<vtkGenericCell>> cells(
        [] { return vtkSmartPointer<vtkGenericCell>::New(); });
    const auto count = static_cast<std::size_t>(result->GetNumberOfPoints());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 512), [&](const auto& r) {
        vtkGenericCell* cell = cells.local();
        std::vector<double> weights;
        double p[3], closest[3], pcoords[3], dist2 = 0.0;
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            result->GetPoints()->GetPoint(static_cast<vtkIdType>(i), p);
            vtkIdType cellId = -1;
            int subId = 0;
            locator->FindClosestPoint(p, closest, cell, cellId, subId, dist2);
            unsigned char* dst = out + i * comps;
            const vtkIdType npts = cellId >= 0 ? cell->GetNumberOfPoints() : 0;
            // Without a closest cell the point takes the colour of source point 0. The output
            // array starts uninitialised, so every path has to write its tuple.
            if (npts == 0) {
                std::copy(in, in + comps, dst);
                continue;
            }
            weights.assign(static_cast<std::size_t>(std::max<vtkIdType>(npts, 8)), 0.0);
            double evalDist2 = 0.0;
            // A negative return means no weights could be computed, as on a degenerate cell; the
            // cell's first corner then gives its colour unblended.
            if (cell->EvaluatePosition(closest, nullptr, subId, pcoords, evalDist2, weights.data()) < 0) {
                const vtkIdType first = cell->GetPointId(0);
                std::copy(in + first * comps, in + (first + 1) * comps, dst);
                continue;
            }
            for (int c = 0; c < comps; ++c) {
                double blended = 0.0;
                for (vtkIdType k = 0; k < std::min<vtkIdType>(npts, 8); ++k)
                    blended += weights[k] * in[cell->GetPointId(k) * comps + c];
                // Adding 0.5 turns the truncating cast into rounding, and the clamp keeps the sum
                // in byte range. Weights 0.5, 0.25, 0.25 on 200, 100, 40 give 135; a blend of
                // 254.8 becomes 255.3 and is clamped to 255.
                dst[c] = static_cast<unsigned char>(std::clamp(blended + 0.5, 0.0, 255.0));
            }
        }
    });
    if (src == source->GetPointData()->GetScalars())
        result->GetPointData()->SetScalars(colours);
    else
        result->GetPointData()->AddArray(colours);
}

} // namespace remesh_detail

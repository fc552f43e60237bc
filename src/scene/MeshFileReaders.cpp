#include "scene/MeshFileReaders.h"

#include "scene/BinaryStlReader.h"
#include "scene/GeometryInputChecks.h"
#include "scene/LoadedFaces.h"
#include "scene/LoadedSurfaceRepair.h"
#include "scene/MeshFileChecks.h"
#include "scene/MeshRegions.h"
#include "scene/ObjMeshReader.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace meshio {

namespace {

constexpr const char* kDamaged = "sys_mesh_load_failed_damaged";
constexpr const char* kEmpty = "sys_mesh_load_failed_empty";
constexpr const char* kNoUsableFaces = "sys_mesh_load_failed_no_usable_faces";

/// Counts the errors a reader reports; observing them also keeps VTK from
/// printing them, the caller turns them into a user-facing reason.
void countError(vtkObject*, unsigned long, void* clientData, void*)
{
    ++*static_cast<int*>(clientData);
}

template <typename Reader>
MeshReadResult readWithVtk(const std::string& path)
{
    int errors = 0;
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetCallback(countError);
    observer->SetClientData(&errors);
    auto reader = vtkSmartPointer<Reader>::New();
    reader->AddObserver(vtkCommand::ErrorEvent, observer);
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* output = reader->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0)
        return {nullptr, errors > 0 ? kDamaged : kEmpty};
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(output);
    return {result, {}};
}

/// True when every cell of `cells` refers to existing points.
bool cellsInRange(vtkCellArray* cells, vtkIdType pointCount)
{
    if (!cells || cells->GetNumberOfCells() == 0)
        return true;
    std::atomic<bool> inRange {true};
    mesh::withRawCells(cells, [&](const auto* offsets, const auto* connectivity, vtkIdType count) {
        const auto size = vtkIdType(offsets[count]);
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, size, 1 << 16), [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType k = r.begin(); k != r.end(); ++k)
                    if (connectivity[k] < 0 || vtkIdType(connectivity[k]) >= pointCount) {
                        inRange = false;
                        return;
                    }
            });
    });
    return inRange;
}

/// What merging an STL's corners changed: every facet stores its own three
/// corners, the reader keeps one point per distinct position and drops the
/// facets whose corners fell together. Counted over the facets the readers
/// really read, which is every record of a binary file whatever its header
/// announces; a header that says otherwise is noted.
void noteStlMerging(const StlFile& file, MeshReadResult& read)
{
    const std::int64_t facets = file.facets();
    if (!read.polyData || facets <= 0)
        return;
    read.adjustments.mergedPoints = std::max<std::int64_t>(0, 3 * facets - read.polyData->GetNumberOfPoints());
    read.adjustments.skippedFaces = std::max<std::int64_t>(0, facets - read.polyData->GetNumberOfPolys());
    if (const std::int64_t announced = file.announcedFacets(); announced >= 0 && announced != facets) {
        read.adjustments.announcedFaces = announced;
        read.adjustments.storedFaces = facets;
    }
}

MeshReadResult readStl(const std::string& path)
{
    const StlFile file(path);
    if (!file.complete())
        return {nullptr, kDamaged};
    MeshReadResult read;
    if (auto mesh = readBinaryStl(file))
        read = mesh->GetNumberOfPoints() > 0 ? MeshReadResult {mesh, {}} : MeshReadResult {nullptr, kEmpty};
    else
        read = readWithVtk<vtkSTLReader>(path);
    noteStlMerging(file, read);
    return read;
}

MeshReadResult readChecked(const std::string& path, MeshFileFormat format)
{
    switch (format) {
    case MeshFileFormat::Ply:
        return readPlyMesh(path);
    case MeshFileFormat::Stl:
        return readStl(path);
    case MeshFileFormat::Obj:
        return readObjMesh(path);
    case MeshFileFormat::Vtp:
        return readWithVtk<vtkXMLPolyDataReader>(path);
    case MeshFileFormat::Unknown:
        break;
    }
    return {nullptr, "sys_mesh_load_failed_unknown_format"};
}

} // namespace

MeshReadResult readMeshFile(const std::string& path, MeshFileFormat format)
{
    try {
        return readChecked(path, format);
    } catch (const std::exception&) {
        return {nullptr, kDamaged};
    }
}

std::string prepareLoadedMesh(vtkPolyData* polyData, MeshLoadAdjustments& adjustments)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0)
        return kEmpty;
    if (!geom::allPointsFinite(polyData->GetPoints()))
        return "sys_mesh_load_failed_nonfinite";
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    if (!cellsInRange(polyData->GetVerts(), pointCount) || !cellsInRange(polyData->GetLines(), pointCount)
        || !cellsInRange(polyData->GetPolys(), pointCount) || !cellsInRange(polyData->GetStrips(), pointCount))
        return kDamaged;
    if (polyData->GetNumberOfPolys() + polyData->GetNumberOfStrips() == 0)
        return adjustments.skippedFaces > 0 ? kNoUsableFaces : "sys_mesh_load_failed_no_faces";
    if (triangulateLoadedFaces(polyData, adjustments) == 0)
        return kNoUsableFaces;
    repairLoadedSurface(polyData, adjustments);
    if (polyData->GetNumberOfPolys() == 0)
        return kNoUsableFaces;
    return {};
}

} // namespace meshio

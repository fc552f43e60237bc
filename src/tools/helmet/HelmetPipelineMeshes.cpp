/*
 * Gives the helmet steps a common way to swap scene meshes, detect changed geometry, and save,
 * alter and restore how a mesh is displayed. A step captures point data and mapper state first,
 * then copies its arrays over and applies the clearance colouring; restoring needs both captures,
 * since the colouring changes the active scalars as well as the mapper. Scene entries and view
 * actors are kept in step by going through the put and remove helpers.
 */
#include "tools/helmet/HelmetPipelineMeshes.h"

#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "viewport/ISceneView.h"
#include "tools/helmet/HelmetSession.h"

#include <vtkActor.h>
#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <array>

Mesh* findSceneMesh(MeshHandler* meshes, const std::string& name)
{
    if (!meshes)
        return nullptr;
    auto it = meshes->meshes.find(name);
    return it == meshes->meshes.end() ? nullptr : it->second.get();
}

void removeSceneMeshFrom(MeshHandler* meshes, ortivex::ISceneView* view, const std::string& name)
{
    if (!meshes)
        return;
    auto it = meshes->meshes.find(name);
    if (it == meshes->meshes.end())
        return;
    // The actor leaves the view before the entry is erased, because afterwards the name no longer
    // leads to it.
    if (view && it->second && it->second->actor && view->hasProp(it->second->actor))
        view->removeActor(it->second->actor);
    meshes->meshes.erase(it);
}

Mesh* putSceneMesh(MeshHandler* meshes, ortivex::ISceneView* view, const std::string& name, const Mesh& mesh)
{
    if (!meshes)
        return nullptr;
    // Removing first takes the old actor out of the view; storing over the entry directly could
    // leave that actor on screen with no mesh behind it.
    removeSceneMeshFrom(meshes, view, name);
    meshes->setMesh(name, mesh);
    Mesh* stored = findSceneMesh(meshes, name);
    if (view && stored && stored->actor)
        view->addActor(stored->actor);
    return stored;
}

bool MeshFingerprint::matches(const vtkPolyData* current) const
{
    if (!current || current != mesh || pointCount < 0)
        return false;
    auto* poly = const_cast<vtkPolyData*>(current);
    vtkPoints* points = poly->GetPoints();
    if (!points)
        return false;
    // Adding point data arrays does not touch the points' modification time, so a mesh still
    // matches after being coloured, but not after its points are marked modified. VTK draws these
    // times from one increasing counter, so newly built points differ even if the mesh reuses an
    // old address.
    return points->GetMTime() == pointsMTime && poly->GetNumberOfPoints() == pointCount;
}

MeshStateKey meshStateKey(const vtkPolyData* mesh)
{
    MeshStateKey key;
    auto* poly = const_cast<vtkPolyData*>(mesh);
    if (!poly || !poly->GetPoints())
        return key;
    key.pointsMTime = poly->GetPoints()->GetMTime();
    key.pointCount = poly->GetNumberOfPoints();
    return key;
}

MeshFingerprint meshFingerprint(const vtkPolyData* mesh)
{
    const MeshStateKey key = meshStateKey(mesh);
    return MeshFingerprint {mesh, key.pointsMTime, key.pointCount};
}

vtkSmartPointer<vtkDataArray> copyDataArray(vtkDataArray* array)
{
    if (!array)
        return nullptr;
    vtkSmartPointer<vtkDataArray> copy;
    // NewInstance() hands over a reference the caller owns; TakeReference() adopts it without
    // adding another, which would leak the array.
    copy.TakeReference(array->NewInstance());
    copy->DeepCopy(array);
    copy->SetName(array->GetName());
    return copy;
}

void copyNamedPointArrays(vtkPolyData* from, vtkPolyData* to)
{
    if (!from || !to || !from->GetPointData() || !to->GetPointData()
        || from->GetNumberOfPoints() != to->GetNumberOfPoints())
        return;
    vtkPointData* source = from->GetPointData();
    for (int i = 0; i < source->GetNumberOfArrays(); ++i) {
        // GetArray() yields null for arrays that are not numeric, such as string arrays; these are
        // skipped along with unnamed ones.
        vtkDataArray* array = source->GetArray(i);
        if (!array || !array->GetName())
            continue;
        to->GetPointData()->AddArray(copyDataArray(array)); // AddArray replaces by name
    }
    to->Modified();
}

CapturedPointData capturePointData(vtkPolyData* mesh)
{
    CapturedPointData captured;
    captured.pointData = vtkSmartPointer<vtkPointData>::New();
    if (!mesh)
        return captured;
    if (mesh->GetPointData())
        captured.pointData->DeepCopy(mesh->GetPointData());
    captured.mesh = mesh;
    captured.pointCount = mesh->GetPoints() ? mesh->GetNumberOfPoints() : -1;
    return captured;
}

MapperState captureMapperState(const Mesh* mesh)
{
    MapperState state;
    if (!mesh)
        return state;
    if (vtkPolyDataMapper* mapper = mesh->mapper) {
        state.hadMapper = true;
        state.scalarVisibility = mapper->GetScalarVisibility();
        state.scalarMode = mapper->GetScalarMode();
        state.colorMode = mapper->GetColorMode();
        mapper->GetScalarRange(state.scalarRange);
        state.useLookupTableScalarRange = mapper->GetUseLookupTableScalarRange();
        // Held by reference, not copied. That suffices because applyClearanceColouring() installs
        // a new table instead of editing this one.
        state.lookupTable = mapper->GetLookupTable();
    }
    if (mesh->actor) {
        state.hadActor = true;
        state.opacity = mesh->actor->GetProperty()->GetOpacity();
    }
    return state;
}

void restoreMapperState(Mesh* mesh, const MapperState& state)
{
    if (!mesh || !state.hadMapper || !mesh->mapper)
        return;
    vtkPolyDataMapper* mapper = mesh->mapper;
    mapper->SetScalarVisibility(state.scalarVisibility);
    mapper->SetScalarMode(state.scalarMode);
    mapper->SetColorMode(state.colorMode);
    mapper->SetScalarRange(state.scalarRange[0], state.scalarRange[1]);
    mapper->SetLookupTable(state.lookupTable);
    // While this flag is on, the mapper takes its range from the table and ignores the scalar
    // range set above, so both must be put back.
    mapper->SetUseLookupTableScalarRange(state.useLookupTableScalarRange);
    mapper->Modified();
    if (state.hadActor && mesh->actor)
        mesh->actor->GetProperty()->SetOpacity(state.opacity);
}

vtkSmartPointer<vtkLookupTable> makeClearanceLookupTable(double low, double high)
{
    static constexpr std::array<std::array<double, 3>, 6> kStops {{
        {0.702, 0.345, 0.024},
        {0.878, 0.51, 0.078},
        {0.992, 0.722, 0.388},
        {0.573, 0.773, 0.871},
        {0.263, 0.576, 0.765},
        {0.129, 0.4, 0.675},
    }};
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(256);
    table->SetRange(low, high);
    for (int i = 0; i < 256; ++i) {
        // Spreads 256 entries over the five intervals between six stops. Entry 128 gives t = 2.51,
        // so k = 2 and f = 0.51: about halfway from the third stop to the fourth, with red near
        // 0.778.
        const double t = static_cast<double>(i) / 255.0 * 5.0;
        // Entry 255 gives t = 5.0; capping k at 4 makes f = 1 and lands on the last stop, where k
        // = 5 would read past the array.
        const int k = std::min(static_cast<int>(t), 4);
        const double f = t - k;
        double rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = kStops[k][c] + (kStops[k + 1][c] - kStops[k][c]) * f;
        table->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
    }
    table->SetNanColor(0.72, 0.72, 0.74, 1.0);
    table->Build();
    return table;
}

void applyClearanceColouring(Mesh* mesh)
{
    if (!mesh || !mesh->polyData || !mesh->mapper || !mesh->polyData->GetPointData()
        || !mesh->polyData->GetPointData()->GetArray("helmetClearanceMm"))
        return;
    // A mapper in its default scalar mode colours by the active scalars, so having the array on
    // the mesh is not enough.
    mesh->polyData->GetPointData()->SetActiveScalars("helmetClearanceMm");
    const HelmetDesignParameters params = HelmetSession::instance().snapshot().params;
    const double low = params.activeMinMm;
    // Keeps the range at least 0.5 mm wide. Limits of 1.5 and 8.0 give 1.5 to 8.0, while 1.5 and
    // 1.6 give 1.5 to 2.0.
    const double high = std::max(params.activeMinMm + 0.5, params.passiveMaxMm);
    vtkPolyDataMapper* mapper = mesh->mapper;
    mapper->ScalarVisibilityOn();
    mapper->SetColorMode(VTK_COLOR_MODE_MAP_SCALARS);
    mapper->SetScalarRange(low, high);
    mapper->SetLookupTable(makeClearanceLookupTable(low, high));
    mapper->UseLookupTableScalarRangeOn();
    if (mesh->actor)
        mesh->actor->GetProperty()->SetOpacity(0.85);
}

#pragma once

#include "MeshFactory.h"
#include "TransformedMesh.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

/// Small meshes that no kernel should crash, hang or throw on, shared by the
/// bad-input tables of the kernel families. Each is a few hundred to a few
/// thousand triangles: the fault shows through a stray point or huge
/// coordinates, not through size.
namespace testsupport::badinput {

struct NamedMesh {
    std::string name;
    vtkSmartPointer<vtkPolyData> mesh;
};

inline vtkSmartPointer<vtkPolyData> smallHead(int triangles = 2000)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = triangles;
    return MeshFactory::ellipsoidHead(p);
}

/// A copy of `mesh` scaled about the origin by `scale`.
inline vtkSmartPointer<vtkPolyData> scaled(vtkPolyData* mesh, double scale)
{
    vtkNew<vtkTransform> t;
    t->Scale(scale, scale, scale);
    return transformedCopy(mesh, t);
}

/// `mesh` with point `id` moved to (x, y, z).
inline vtkSmartPointer<vtkPolyData> withPointAt(vtkPolyData* mesh, vtkIdType id, double x, double y, double z)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    out->GetPoints()->SetPoint(id, x, y, z);
    return out;
}

/// `mesh` with one extra point at (x, y, z) joined by a sliver triangle to
/// the first edge of its first triangle: a scanner's stray vertex.
inline vtkSmartPointer<vtkPolyData> withStrayVertex(vtkPolyData* mesh, double x, double y, double z)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    const vtkIdType stray = out->GetPoints()->InsertNextPoint(x, y, z);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    out->GetPolys()->GetCellAtId(0, n, ids);
    const vtkIdType tri[3] = {ids[1], ids[0], stray};
    out->GetPolys()->InsertNextCell(3, tri);
    // A cell map copied from `mesh` knows nothing of the sliver; dropped, it
    // is rebuilt on first use instead of being read past its end.
    out->DeleteCells();
    out->Modified();
    return out;
}

inline vtkSmartPointer<vtkPolyData> oneTriangle()
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(100, 0, 0);
    points->InsertNextPoint(0, 100, 50);
    vtkNew<vtkCellArray> polys;
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// The meshes every kernel family runs: empty, one triangle, a head with a
/// stray vertex a metre and 10^9 mm away, a head of coordinates around 10^9
/// (scaled and moved), a tiny head, and heads with a NaN or infinite point.
inline std::vector<NamedMesh> hostileMeshes(vtkPolyData* head)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const vtkIdType mid = head->GetNumberOfPoints() / 2;
    return {
        {"empty", vtkSmartPointer<vtkPolyData>::New()},
        {"one triangle", oneTriangle()},
        {"stray vertex 1e9 mm up", withStrayVertex(head, 0.0, 0.0, 1e9)},
        {"stray vertex 1e9 mm aside", withStrayVertex(head, 1e9, 0.0, 20.0)},
        {"huge (scaled 1e7)", scaled(head, 1e7)},
        {"far away (moved 1e9)", turnedAndMoved(head, 0.0, 1e9, 0.0, 0.0)},
        {"tiny (scaled 1e-6)", scaled(head, 1e-6)},
        {"NaN point", withPointAt(head, mid, nan, 0.0, 10.0)},
        {"infinite point", withPointAt(head, mid, 0.0, inf, 10.0)},
    };
}

/// A head with a stray vertex one metre above it: inside the shared bounds,
/// so only a far-point rule (or a budget) keeps a kernel from working on a
/// box five times the head's size. Families whose work grows with the box
/// (grids, densification, distance fields) add it to their tables.
inline NamedMesh strayVertexOneMetreUp(vtkPolyData* head)
{
    return {"stray vertex 1 m up", withStrayVertex(head, 0.0, 0.0, 1000.0)};
}

/// The bytes of the points and cells, to show that a kernel left its input alone.
struct MeshSnapshot {
    std::vector<unsigned char> points;
    std::vector<vtkIdType> cells;
    static MeshSnapshot of(vtkPolyData* mesh)
    {
        MeshSnapshot s;
        if (!mesh)
            return s;
        if (vtkPoints* p = mesh->GetPoints()) {
            vtkDataArray* data = p->GetData();
            const auto bytes = static_cast<std::size_t>(data->GetNumberOfValues() * data->GetDataTypeSize());
            s.points.resize(bytes);
            if (bytes > 0)
                std::memcpy(s.points.data(), data->GetVoidPointer(0), bytes);
        }
        for (vtkCellArray* cells :
            {mesh->GetPolys(), mesh->GetStrips(), mesh->GetLines(), mesh->GetVerts()}) {
            vtkNew<vtkIdTypeArray> legacy;
            cells->ExportLegacyFormat(legacy);
            for (vtkIdType i = 0; i < legacy->GetNumberOfValues(); ++i)
                s.cells.push_back(legacy->GetValue(i));
            s.cells.push_back(-1);
        }
        return s;
    }
    bool operator==(const MeshSnapshot&) const = default;
};

} // namespace testsupport::badinput

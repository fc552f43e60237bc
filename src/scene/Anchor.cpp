/*
 * Builds a block mesh centred on the origin, from an adapter STL on disk or, when that yields no
 * points, from a plain cube. The constructor stores the folder before it builds, because the path
 * lookup reads it.
 */
#include "scene/Anchor.h"

#include "scene/Mesh.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <utility>

namespace {

constexpr double kMinSizeMm = 0.1;
constexpr double kMinExtentMm = 0.0001;

} // namespace

Anchor::Anchor(double sizeX, double sizeY, double sizeZ, std::string adapterDirectoryIn)
    : adapterDirectory(std::move(adapterDirectoryIn))
{
    createAnchor(sizeX, sizeY, sizeZ);
}

// An empty result means no such file, and createAnchor then makes the cube. Without a configured
// folder the application's own directory is searched.
std::string Anchor::resolveAdapterStlPath() const
{
    const QString folder = adapterDirectory.empty() ? QCoreApplication::applicationDirPath()
                                                    : QString::fromStdString(adapterDirectory);
    const QString path = folder + QStringLiteral("/adapters/adapter.stl");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    return info.absoluteFilePath().toStdString();
}

void Anchor::createAnchor(double sx, double sy, double sz)
{
    const std::string path = resolveAdapterStlPath();
    if (path.empty()) {
        createFallbackCube(sx, sy, sz);
        return;
    }
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* model = reader->GetOutput();
    // A file that exists but cannot be read as STL ends up here with no points.
    if (!model || model->GetNumberOfPoints() == 0) {
        createFallbackCube(sx, sy, sz);
        return;
    }

    double b[6];
    model->GetBounds(b);
    auto t = vtkSmartPointer<vtkTransform>::New();
    // Post-multiplying applies the steps in written order: centre first, then scale, so the scaled
    // model stays centred.
    t->PostMultiply();
    t->Translate(-0.5 * (b[0] + b[1]), -0.5 * (b[2] + b[3]), -0.5 * (b[4] + b[5]));
    // Unless all three sizes are positive, the model keeps its own size. A model 20 wide with sx
    // 30 is scaled by 1.5 along x; the minimum extent keeps a flat model from dividing by zero.
    if (sx > 0.0 && sy > 0.0 && sz > 0.0) {
        t->Scale(std::max(sx, kMinSizeMm) / std::max(b[1] - b[0], kMinExtentMm),
            std::max(sy, kMinSizeMm) / std::max(b[3] - b[2], kMinExtentMm),
            std::max(sz, kMinSizeMm) / std::max(b[5] - b[4], kMinExtentMm));
    }
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(model);
    filter->SetTransform(t);
    filter->Update();
    // The deep copy detaches the mesh data from the filter's output.
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(filter->GetOutput());
    mesh = std::make_shared<Mesh>(block);
}

void Anchor::createFallbackCube(double sx, double sy, double sz)
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetCenter(0.0, 0.0, 0.0);
    // Zero or negative sizes are raised to 0.1 here, so the cube always has volume.
    cube->SetXLength(std::max(sx, kMinSizeMm));
    cube->SetYLength(std::max(sy, kMinSizeMm));
    cube->SetZLength(std::max(sz, kMinSizeMm));
    cube->Update();
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(cube->GetOutput());
    mesh = std::make_shared<Mesh>(block);
}

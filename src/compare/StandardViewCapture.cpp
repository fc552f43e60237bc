/*
 * Steps the panel's own camera through the named presets and grabs one image for each, then gives
 * the user's view back.
 */
#include "compare/StandardViewCapture.h"

#include "compare/CompareScanView.h"
#include "tools/cranial/CranialSnapshotService.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

QStringList standardViewNames()
{
    return {QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("right"), QStringLiteral("left"),
        QStringLiteral("top")};
}

QMap<QString, QImage> captureStandardViews(CompareScanView* view, vtkPolyData* mesh, vtkActor* actor)
{
    QMap<QString, QImage> images;
    vtkRenderer* renderer = view ? view->renderer() : nullptr;
    if (!renderer || !view->isVisible() || !view->isValid() || !view->renderWindow() || !mesh || !actor
        || mesh->GetNumberOfPoints() == 0 || !renderer->GetActiveCamera())
        return images;
    vtkNew<vtkCamera> userCamera;
    // A deep copy, because a mere pointer to the active camera would show whatever the presets
    // make of it.
    userCamera->DeepCopy(renderer->GetActiveCamera());
    const CranialSnapshotService snapshots;
    for (const QString& name : standardViewNames()) {
        // A name whose preset can not be set is skipped, so the map may hold fewer images than
        // there are names.
        if (!snapshots.setCameraPreset(renderer, mesh, name))
            continue;
        const QImage image = snapshots.captureView(view, renderer, actor);
        if (!image.isNull())
            images.insert(name, image);
    }
    // Without the new clipping range and render, the panel could cut the scan or keep showing the
    // last preset.
    renderer->GetActiveCamera()->DeepCopy(userCamera);
    renderer->ResetCameraClippingRange();
    view->requestRender();
    return images;
}

// The six brush cursor overlays of the interactor style.

#include "viewport/CustomInteractorStyle.h"

#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>

namespace {

// Each brush circle is a 2D outline made by its own polygon source and drawn by an actor on the
// renderer. buildBrushCursors creates the circles hidden, each with its own colour and opacity,
// and releaseBrushCursors takes them off again and empties their records. Building uses the
// renderer unchecked and overwrites the records, so a renderer must be set and earlier circles
// released first.
struct CursorLook {
    double r, g, b, opacity;
};

void buildCursor(BrushCursor& cursor, vtkRenderer* renderer, const CursorLook& look)
{
    cursor.source = vtkSmartPointer<vtkRegularPolygonSource>::New();
    cursor.source->SetNumberOfSides(64);
    cursor.source->SetRadius(50.0);
    cursor.source->SetCenter(0.0, 0.0, 0.0);
    cursor.source->SetNormal(0.0, 0.0, 1.0);
    // Without the filled polygon only the closed outline is left, so the surface under the brush
    // stays visible.
    cursor.source->GeneratePolygonOff();
    cursor.source->Update();

    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputConnection(cursor.source->GetOutputPort());
    cursor.actor = vtkSmartPointer<vtkActor2D>::New();
    cursor.actor->SetMapper(mapper);
    cursor.actor->GetProperty()->SetColor(look.r, look.g, look.b);
    cursor.actor->GetProperty()->SetOpacity(look.opacity);
    cursor.actor->GetProperty()->SetLineWidth(2.0f);
    cursor.actor->VisibilityOff();
    cursor.visible = false;
    // Remembered so that releaseCursor removes the actor from the renderer it was added to,
    // whatever renderer_ holds by then.
    cursor.renderer = renderer;
    renderer->AddActor2D(cursor.actor);
}

void releaseCursor(BrushCursor& cursor)
{
    // A record that was never built or is already released skips the removal, so releasing twice
    // does no harm.
    if (cursor.renderer && cursor.actor)
        cursor.renderer->RemoveActor2D(cursor.actor);
    cursor.actor = nullptr;
    cursor.source = nullptr;
    cursor.renderer = nullptr;
    cursor.visible = false;
}

} // namespace

void CustomInteractorStyle::buildBrushCursors()
{
    buildCursor(sculptCursor, renderer_, {1.0, 0.5, 0.0, 0.8});
    buildCursor(localSmoothCursor, renderer_, {0.0, 0.75, 1.0, 0.85});
    buildCursor(cranialSandCursor, renderer_, {0.96, 0.62, 0.1, 0.9});
    buildCursor(localRemeshCursor, renderer_, {1.0, 0.6, 0.0, 0.85});
    buildCursor(localInflateCursor, renderer_, {0.2, 0.6, 1.0, 0.85});
    buildCursor(cleanupCursor, renderer_, {0.7, 0.2, 0.9, 0.85});
}

void CustomInteractorStyle::releaseBrushCursors()
{
    for (BrushCursor* cursor : std::initializer_list<BrushCursor*>{
             &sculptCursor, &localSmoothCursor, &cranialSandCursor, &localRemeshCursor,
             &localInflateCursor, &cleanupCursor})
        releaseCursor(*cursor);
}

#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include <vtkSmartPointer.h>

class VtkOpenGLWidget;
class VtkWidget;
class vtkActor;
class vtkRenderer;
class vtkDataSet;
class vtkProp;

/// Still pictures of a head scan from the live viewport: camera presets for
/// the standard views ("front", "back", "left", "right", "top"; names are
/// compared exactly), the flat slice camera (any name starting with "slice"),
/// and a capture that shows only the scan and chosen props on white, cropped
/// to the content with an 8-pixel margin.
///
/// Head frame: mm, +Z up, the "front" camera on the +Y side, "right" on +X.
/// Stateless. Main thread only (VTK rendering and the framebuffer grab).
/// Camera changes are shown with the viewport's next paint (requested, not
/// rendered at once), so a capture renders its view exactly once.
/// Missing renderer, mesh or camera: the camera operations do nothing. The
/// camera is never saved or restored here; callers that must keep the user's
/// view do that around the preset and the capture.
class CranialSnapshotService {
public:
    /// Points the active camera at `mesh` from the named view and requests a
    /// render; "slice..." gives the slice camera; any other name changes nothing.
    void applyCameraPreset(VtkWidget* viewport, vtkDataSet* mesh, const QString& view) const;
    /// The same without any render (a capture follows); false when nothing changed.
    bool setCameraPreset(VtkWidget* viewport, vtkDataSet* mesh, const QString& view) const;
    /// Parallel projection scaled to 0.6 x the larger horizontal extent of
    /// `mesh` (240 for a flat one), camera left where it stands; requests a render.
    void applySliceCamera(VtkWidget* viewport, vtkDataSet* mesh) const;
    /// Renders once with every prop but `mainActor` and `keepVisible` hidden
    /// on an opaque white background, grabs that frame and restores the scene
    /// (shown with the next paint); the frame-rate overlay stays off and the
    /// navigation cube on afterwards.
    /// Null when the grab is null; otherwise `cropToContent` of the grab.
    QImage captureView(VtkWidget* viewport, vtkActor* mainActor,
        const std::vector<vtkSmartPointer<vtkProp>>& keepVisible) const;

    /// The same two steps for a plain 3D view (no overlays) that draws
    /// `renderer`: the preset sets the camera only; the capture renders the
    /// view's window once with the other props hidden on white, grabs it,
    /// restores the scene and requests a render. Null without a view,
    /// renderer or render window, or when the grab is null.
    bool setCameraPreset(vtkRenderer* renderer, vtkDataSet* mesh, const QString& view) const;
    QImage captureView(VtkOpenGLWidget* view, vtkRenderer* renderer, vtkActor* mainActor) const;

    /// The picture cropped to its non-background pixels (any channel below
    /// 248) plus 8 pixels, clipped at the border, as RGB32; the picture
    /// unchanged when every pixel is background; null stays null.
    static QImage cropToContent(const QImage& grabbed);

private:
    static bool setSliceCamera(vtkRenderer* renderer, vtkDataSet* mesh);
};

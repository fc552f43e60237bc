#pragma once

#include <array>
#include <string>

#include <QObject>
#include <QTimer>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderWindow;
class vtkRenderer;

/// A translucent heat map drawn over the target mesh: a second actor on the
/// same polydata, coloured by one point-data array through a 256-entry lookup
/// table whose entry 0 is fully transparent, drawn with a polygon offset so it
/// lies on top of the surface it covers. `fadeOut` fades it over 75 ticks of
/// 40 ms (3 s). The three local brushes differ only in the array, the colours
/// and the base opacity (the derived classes below). Main thread only.
class LocalHeatmapOverlay : public QObject {
public:
    /// Colour and alpha of lookup-table entry t = i / 255 (i > 0).
    using EntryColour = std::array<double, 4> (*)(double t);

    LocalHeatmapOverlay(std::string arrayName, EntryColour entryColour, double baseOpacity);
    ~LocalHeatmapOverlay() override;

    /// Builds the lookup table, mapper and actor once.
    void ensurePipeline();
    /// Draws `polyData` over the mesh (scalar range [0, 1e-6] until showRange),
    /// with the mesh actor's current matrix; moves the actor to `renderer`.
    /// Nothing for a null renderer or polydata.
    void attach(vtkRenderer* renderer, vtkPolyData* polyData, vtkActor* meshActor);
    /// Maps [0, max(maximum, 1e-6)] and shows the actor at the base opacity
    /// (stops a fade); does not render.
    void showRange(double maximum);
    /// Restarts at the base opacity and fades out over 3 s.
    void fadeOut();
    /// Stops a fade, hides the actor and renders the window when set.
    void hide();
    /// One tick of the fade.
    void fadeStep();
    void setRenderWindow(vtkRenderWindow* window);

    vtkActor* actor() const;
    vtkPolyDataMapper* mapper() const;
    vtkLookupTable* lookupTable() const;
    double baseOpacity() const { return baseOpacity_; }
    double currentOpacity() const { return currentOpacity_; }
    bool fading() const { return fadeTimer_.isActive(); }
    bool visible() const;

private:
    std::string arrayName_;
    EntryColour entryColour_;
    vtkSmartPointer<vtkLookupTable> lookupTable_;
    vtkSmartPointer<vtkPolyDataMapper> mapper_;
    vtkSmartPointer<vtkActor> actor_;
    vtkWeakPointer<vtkRenderer> renderer_;
    vtkWeakPointer<vtkRenderWindow> renderWindow_;
    QTimer fadeTimer_;
    double baseOpacity_;
    double currentOpacity_;
};

/// Heat map of the smoothing brush: "localSmoothDisplacement", light blue.
class LocalSmoothHeatmapOverlay : public LocalHeatmapOverlay {
public:
    LocalSmoothHeatmapOverlay();
};

/// Heat map of the inflation brush: "localInflateHeight", orange.
class LocalInflateHeatmapOverlay : public LocalHeatmapOverlay {
public:
    LocalInflateHeatmapOverlay();
};

/// Heat map of the density brush: "localRemeshCoverage", light pink to dark red.
class LocalRemeshHeatmapOverlay : public LocalHeatmapOverlay {
public:
    LocalRemeshHeatmapOverlay();
};

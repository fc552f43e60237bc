#pragma once

// The five standard views of a comparison scan, taken from its panel's 3D
// view for the reports.

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

class CompareScanView;
class vtkActor;
class vtkPolyData;

/// The names of the standard views, in capture order: "front", "back",
/// "right", "left", "top" (head frame: mm, +Z up, front on +Y, right on +X).
QStringList standardViewNames();

/// Each standard view of `mesh` as `view` draws `actor`: the camera preset of
/// the view, the scan alone on white, cropped to its content. The user's
/// camera is put back afterwards. Empty when the view is hidden, not yet
/// initialised or lacks a renderer, or without mesh or actor; a view whose
/// grab is null is left out. Main thread only.
QMap<QString, QImage> captureStandardViews(CompareScanView* view, vtkPolyData* mesh, vtkActor* actor);

#pragma once

#include "tools/headanalysis/HeadSlicer.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

namespace testsupport {

/// A head slice measurement line as the slicer draws it: an actor whose
/// mapper reads a vtkLineSource from p1 to p2.
inline vtkSmartPointer<vtkActor> sliceLine(const HeadSlicer::Point& p1, const HeadSlicer::Point& p2)
{
    auto source = vtkSmartPointer<vtkLineSource>::New();
    source->SetPoint1(p1[0], p1[1], p1[2]);
    source->SetPoint2(p2[0], p2[1], p2[2]);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

/// The two ends of a line made by sliceLine.
inline std::pair<HeadSlicer::Point, HeadSlicer::Point> lineEnds(vtkActor* actor)
{
    vtkLineSource* source = lineSourceOfActor(actor);
    HeadSlicer::Point a{}, b{};
    if (source) {
        source->GetPoint1(a.data());
        source->GetPoint2(b.data());
    }
    return {a, b};
}

} // namespace testsupport

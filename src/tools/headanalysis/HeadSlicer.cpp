/*
 * Turns two end points into a slice's stored measurement and its drawn line. Each setter looks up
 * the record by slice id, writes the length into it, then hands the matching actor to a shared
 * helper that finds the line source behind it and moves its ends. Contours and the other
 * measurements of the slice are not recomputed here.
 */
#include "tools/headanalysis/HeadSlicer.h"

#include <vtkAlgorithm.h>
#include <vtkAlgorithmOutput.h>
#include <vtkLineSource.h>
#include <vtkMapper.h>

#include <cmath>

namespace {

double distance(const HeadSlicer::Point& a, const HeadSlicer::Point& b)
{
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

bool moveLine(vtkActor* actor, const HeadSlicer::Point& p1, const HeadSlicer::Point& p2)
{
    // A non-null source implies that the actor and its mapper exist, so both are used below
    // without another check.
    vtkLineSource* source = lineSourceOfActor(actor);
    if (!source)
        return false;
    source->SetPoint1(p1[0], p1[1], p1[2]);
    source->SetPoint2(p2[0], p2[1], p2[2]);
    source->Update();
    actor->GetMapper()->Update();
    return true;
}

void moveLabel(vtkTextActor3D* label, const HeadSlicer::Point& p1, const HeadSlicer::Point& p2)
{
    // The label sits at the midpoint: ends (-60, -80, 40) and (60, 80, 40) put it at (0, 0, 40).
    if (label)
        label->SetPosition(0.5 * (p1[0] + p2[0]), 0.5 * (p1[1] + p2[1]), 0.5 * (p1[2] + p2[2]));
}

} // namespace

vtkLineSource* lineSourceOfActor(vtkActor* actor)
{
    vtkMapper* mapper = actor ? actor->GetMapper() : nullptr;
    if (!mapper || mapper->GetNumberOfInputConnections(0) < 1)
        return nullptr;
    vtkAlgorithmOutput* connection = mapper->GetInputConnection(0, 0);
    // A mapper fed by another kind of producer fails the cast and gives null, which the setters
    // report as false.
    return connection ? vtkLineSource::SafeDownCast(connection->GetProducer()) : nullptr;
}

bool HeadSlicer::setApLine(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    // Only the length is kept for this line; its ends live in the line source alone.
    s->apChordMm = distance(p1, p2);
    return moveLine(s->apLineActor, p1, p2);
}

bool HeadSlicer::setMlLine(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    s->mlChordMm = distance(p1, p2);
    return moveLine(s->mlLineActor, p1, p2);
}

bool HeadSlicer::setDiagonal1Line(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    s->diagonal1Start = p1;
    s->diagonal1End = p2;
    s->diagonal1Mm = distance(p1, p2);
    // Moved separately from the line, so the label follows even when the actor has no line source.
    moveLabel(s->diagonal1Label, p1, p2);
    return moveLine(s->diagonal1Actor, p1, p2);
}

bool HeadSlicer::setDiagonal2Line(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    s->diagonal2Start = p1;
    s->diagonal2End = p2;
    s->diagonal2Mm = distance(p1, p2);
    moveLabel(s->diagonal2Label, p1, p2);
    return moveLine(s->diagonal2Actor, p1, p2);
}

bool HeadSlicer::setRminLine(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    s->rminStart = p1;
    s->rminEnd = p2;
    s->rminMm = distance(p1, p2);
    return moveLine(s->rminLineActor, p1, p2);
}

bool HeadSlicer::setRmaxLine(int sliceId, const Point& p1, const Point& p2)
{
    SliceRecord* s = findSlice(sliceId);
    if (!s)
        return false;
    s->rmaxStart = p1;
    s->rmaxEnd = p2;
    // Stored as given, with no comparison against rminMm.
    s->rmaxMm = distance(p1, p2);
    return moveLine(s->rmaxLineActor, p1, p2);
}

/*
 * Applies a stored pair of end points to one line of a slice, forwards or backwards. All three
 * operations go through setLine, which picks the engine's setter by line type. The command keeps
 * copies of the points and only the id of the slice, so it holds no pointer into the engine's
 * records.
 */
#include "tools/headanalysis/HeadSlicerMeasurementCommand.h"

#include "tools/headanalysis/HeadSlicerService.h"

HeadSlicerMeasurementCommand::HeadSlicerMeasurementCommand(HeadSlicerService* serviceIn, int sliceIdIn,
                                                           int lineTypeIn, const HeadSlicer::Point& before1In,
                                                           const HeadSlicer::Point& before2In,
                                                           const HeadSlicer::Point& after1In,
                                                           const HeadSlicer::Point& after2In)
    : service(serviceIn),
      sliceId(sliceIdIn),
      lineType(lineTypeIn),
      before1(before1In),
      before2(before2In),
      after1(after1In),
      after2(after2In)
{
}

bool HeadSlicerMeasurementCommand::setLine(const HeadSlicer::Point& p1, const HeadSlicer::Point& p2)
{
    // The engine is asked for on each call and not kept, so only the service has to stay alive.
    HeadSlicer* slicer = service ? service->slicer() : nullptr;
    if (!slicer)
        return false;
    switch (lineType) {
    case 0: return slicer->setApLine(sliceId, p1, p2);
    case 1: return slicer->setMlLine(sliceId, p1, p2);
    case 2: return slicer->setDiagonal1Line(sliceId, p1, p2);
    case 3: return slicer->setDiagonal2Line(sliceId, p1, p2);
    case 4: return slicer->setRminLine(sliceId, p1, p2);
    case 5: return slicer->setRmaxLine(sliceId, p1, p2);
    default: return false;
    }
}

// Returns true whether or not setLine could set the line; its result is not passed on.
bool HeadSlicerMeasurementCommand::execute()
{
    setLine(after1, after2);
    return true;
}

void HeadSlicerMeasurementCommand::undo()
{
    setLine(before1, before2);
}

void HeadSlicerMeasurementCommand::redo()
{
    setLine(after1, after2);
}

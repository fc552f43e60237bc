#pragma once

#include "core/ICommand.h"
#include "tools/headanalysis/HeadSlicer.h"

class HeadSlicerService;

/// The undoable edit of one measurement line of a head slice: execute and redo
/// set the line to its ends after the edit, undo to its ends before.
///
/// Line types: 0 AP, 1 ML, 2 diagonal 1, 3 diagonal 2, 4 Rmin, 5 Rmax; any
/// other type changes nothing. The service is not owned and must outlive the
/// command; without it or its engine every operation does nothing.
/// Main thread only.
class HeadSlicerMeasurementCommand : public ICommand {
public:
    HeadSlicerMeasurementCommand(HeadSlicerService* service, int sliceId, int lineType,
                                 const HeadSlicer::Point& before1, const HeadSlicer::Point& before2,
                                 const HeadSlicer::Point& after1, const HeadSlicer::Point& after2);
    ~HeadSlicerMeasurementCommand() override = default;

    bool execute() override;
    void undo() override;
    void redo() override;

private:
    bool setLine(const HeadSlicer::Point& p1, const HeadSlicer::Point& p2);

    HeadSlicerService* service;
    int sliceId;
    int lineType;
    HeadSlicer::Point before1, before2;
    HeadSlicer::Point after1, after2;
};

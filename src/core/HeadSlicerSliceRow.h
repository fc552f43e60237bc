#pragma once

/// One published row of the head slice table: a measured slice and the slab
/// of the head below it (lengths mm, volumes mm³). A plain copyable value,
/// shared by the head slicer, the photo capture panel and the cranial upload.
struct HeadSlicerSliceRow {
    int roundedHeightMm = 0;
    double heightMm = 0.0;
    double apChordMm = 0.0;
    double mlChordMm = 0.0;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    double hullPerimeterMm = 0.0;
    double slabVolumeMm3 = 0.0;
    double q1VolumeMm3 = 0.0;
    double q2VolumeMm3 = 0.0;
    double q3VolumeMm3 = 0.0;
    double q4VolumeMm3 = 0.0;
};

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Results of the distance, volume and perimeter ring side tools and the
// requests their cards send back. Lengths in millimetres, areas in mm²,
// volumes in mm³, angles in degrees. An absent optional is shown as "—".

/// The distance measurement after a point was added or removed.
struct DistanceMeasurementUpdatedEvent {
    int pointCount = 0;
    std::optional<double> surfaceLength; ///< sum of the surface paths; absent without a segment
    std::optional<double> chordYZ; ///< first to last point without the x difference
    std::optional<double> chordXZ; ///< without the y difference
    std::optional<double> chordXY; ///< without the z difference
};

/// The distance measurement was emptied.
struct DistanceMeasureClearedEvent { };

/// The volume of the scan inside the measurement box.
struct VolumeMeasurementCalculatedEvent {
    double volume = 0; ///< mm³
    double surfaceArea = 0; ///< mm², cut faces included
    bool valid = false; ///< a measurement was made
};

/// The volume tool was switched off.
struct VolumeMeasureClearedEvent { };

/// One section ring as the perimeter card shows it.
struct PerimeterRingInfo {
    int id = -1;
    int number = 0; ///< 1-based position in the list
    double perimeter = 0;
    bool hasPerimeter = false;
    double height = 0; ///< above the scan's lowest point
    double sagittalTilt = 0;
    double coronalTilt = 0;
};

/// The rings of the perimeter tool after any change.
struct PerimeterRingsUpdatedEvent {
    std::vector<PerimeterRingInfo> rings;
    int selectedRingId = -1;
    bool toolActive = false;
};

/// The card edits a ring's plane; `live` while a value is being scrubbed.
struct PerimeterRingEditRequestedEvent {
    int ringId = -1;
    bool live = false;
    double height = 0;
    bool hasHeight = false;
    double sagittalTilt = 0;
    bool hasSagittalTilt = false;
    double coronalTilt = 0;
    bool hasCoronalTilt = false;
};

/// The card selects a ring.
struct PerimeterRingSelectRequestedEvent {
    int ringId = -1;
};

#pragma once

/// A newly adopted scan was moved so that the centre of its bounding box lies
/// at the origin; carries the translation applied (mm).
struct MeshImportCenteredEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

#pragma once

#include "scene/Marker.h"

/// A head landmark: a sphere marker with an anatomical type.
///
/// Threading: main thread only. Held by std::shared_ptr in HeadMarkerHandler.
class HeadMarker : public Marker {
public:
    /// The six landmark types; 6 stands for "no type chosen". The values are
    /// stored in the alignment history and must never change.
    enum Type : int {
        Landmark0 = 0, ///< further head landmark
        Landmark1 = 1, ///< further head landmark
        Landmark2 = 2, ///< further head landmark
        LeftEar = 3,   ///< the patient's left ear
        RightEar = 4,  ///< the patient's right ear
        Orbitale = 5,  ///< between the eyes (shown to the user as the nasion)
        None = 6,
    };

    /// A sphere of `radius` mm at (x, y, z) carrying `type`.
    HeadMarker(Type type, double x, double y, double z, double radius)
        : Marker(0, x, y, z, radius), type(type)
    {
    }

    Type type;
};

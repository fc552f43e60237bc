import QtQuick

FaceMarkerDemo { markerKind: "Orbitale" }

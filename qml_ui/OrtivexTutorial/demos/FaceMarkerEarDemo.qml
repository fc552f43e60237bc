import QtQuick

FaceMarkerDemo { markerKind: "Ear" }

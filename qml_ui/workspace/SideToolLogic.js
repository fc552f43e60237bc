.pragma library

// Side tools of the viewport: which one is on, how choosing one switches the
// viewport, and the density brush's density-to-edge-length rule.

// Tool key -> the viewport switch that turns it on and off.
var switches = {
    "angle": "setAngleMeasurementEnabled",
    "distance": "setDistanceMeasurementEnabled",
    "perimeter": "setPerimeterMeasurementEnabled",
    "volume": "setVolumeMeasurementEnabled",
    "smooth": "setLocalSmoothEnabled",
    "density": "setLocalRemeshEnabled",
    "inflate": "setLocalInflateEnabled"
}

var order = ["angle", "distance", "perimeter", "volume", "smooth", "density", "inflate"]

// Coarsest and finest target edge lengths of the density brush, in millimetres.
var coarsestEdgeMm = 2.0
var finestEdgeMm = 0.3

// Density 0..100 to the target edge length: 0 gives 2.0 mm, 100 gives 0.3 mm.
function edgeLengthForDensity(density) {
    var d = Math.max(0, Math.min(100, density))
    return coarsestEdgeMm - d / 100 * (coarsestEdgeMm - finestEdgeMm)
}

// The tool that is on after `clicked` is chosen while `current` is on:
// the clicked one, or none when it was already on.
function nextTool(current, clicked) {
    if (!switches.hasOwnProperty(clicked))
        return current
    return current === clicked ? "" : clicked
}

// Turns `from` off, then `to` on, through the viewport `view`.
function switchTool(view, from, to) {
    if (!view || from === to)
        return
    if (from !== "" && switches.hasOwnProperty(from))
        view[switches[from]](false)
    if (to !== "" && switches.hasOwnProperty(to))
        view[switches[to]](true)
}

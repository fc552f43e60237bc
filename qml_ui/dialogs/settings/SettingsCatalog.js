.pragma library

// The settings catalogue: one description per row of the settings dialog. The
// search, the list of changed settings, the resets and the save notice all
// read it; the panels lay the rows out and bind each control to the bridge
// property named by its row.
//
// Row fields (all present in every row): id, panel (0 Appearance, 1 Rendering,
// 2 Interaction, 3 Clinic & report, 4 Data & storage, 5 Account, 6 Updates,
// 7 Legal), prop (bridge property; empty for actions and unavailable rows),
// key (settings key, empty likewise), def (the store's default), titleKey,
// tipKey, control ("segment", "toggle", "slider", "text", "select", "action",
// "readonly"), availability ("available", "partial", "unavailable") and
// optional: min/max/step/suffix for sliders, options [{value, textKey}] for
// segments and selects, placeholderKey for text rows, actionKey for actions,
// defProp for a default that depends on the machine (the bridge property
// that gives it; `def` serves a bridge without it).

var panelCount = 8

function opt(value, textKey) { return { value: value, textKey: textKey } }

function row(id, panel, prop, key, def, titleKey, tipKey, control, availability, optional) {
    return { id: id, panel: panel, prop: prop, key: key, def: def, titleKey: "settings_" + titleKey,
             tipKey: tipKey ? "settings_" + tipKey : "", control: control, availability: availability,
             optional: optional || {} }
}

function slider(min, max, step, suffix) { return { min: min, max: max, step: step, suffix: suffix } }
function percent() { return slider(0, 100, 1, "%") }
function options(list) { return { options: list } }
function bool() { return options([opt(false, "settings_viewport_light"), opt(true, "settings_viewport_dark")]) }

var rows = [
    row("language", 0, "language", "ui/language", "tr", "language", "", "segment", "available",
        { options: [opt("tr", "settings_language_tr"), opt("en", "settings_language_en"),
                    opt("it", "settings_language_it")],
          defProp: "defaultLanguage" }),
    row("darkMode", 0, "darkMode", "ui/darkMode", false, "theme", "theme_tip", "segment", "available", bool()),
    row("accentColor", 0, "accentColor", "ui/accentColor", "blue", "accent", "accent_tip", "segment", "available",
        options([opt("blue", "settings_accent_blue"), opt("violet", "settings_accent_violet"),
                 opt("teal", "settings_accent_teal"), opt("amber", "settings_accent_amber"),
                 opt("rose", "settings_accent_rose")])),
    row("uiDensity", 0, "", "", "comfy", "density", "density_tip", "segment", "unavailable",
        options([opt("comfy", "settings_density_comfy"), opt("compact", "settings_density_compact")])),
    row("uiScale", 0, "uiScale", "ui/scale", 100, "ui_scale", "ui_scale_tip", "slider", "available", slider(90, 130, 5, "%")),
    row("reduceMotion", 0, "reduceMotion", "ui/reduceMotion", false, "reduce_motion", "reduce_motion_tip", "toggle", "partial"),

    row("viewportDarkPlane", 1, "viewportDarkPlane", "ui/viewportDarkPlane", true, "viewport_plane", "viewport_plane_tip",
        "segment", "available", options([opt(true, "settings_viewport_dark"), opt(false, "settings_viewport_light")])),
    row("lightIntensity", 1, "lightIntensity", "render/lightIntensity", 75, "light_intensity", "", "slider", "available", percent()),
    row("fillLightRatio", 1, "fillLightRatio", "render/fillLightRatio", 40, "fill_ratio", "", "slider", "available", percent()),
    row("warmth", 1, "warmth", "render/warmth", 50, "warmth", "", "slider", "available", percent()),
    row("ambient", 1, "ambient", "render/ambient", 30, "ambient", "", "slider", "available", percent()),
    row("diffuse", 1, "diffuse", "render/diffuse", 70, "diffuse", "", "slider", "available", percent()),
    row("specular", 1, "specular", "render/specular", 15, "specular", "", "slider", "available", percent()),
    row("specularPower", 1, "specularPower", "render/specularPower", 40, "specular_power", "", "slider", "available",
        slider(0, 100, 1, "")),
    row("ssaoEnabled", 1, "ssaoEnabled", "render/ssaoEnabled", false, "ssao", "ssao_tip", "toggle", "available"),
    row("ssaoRadius", 1, "ssaoRadius", "render/ssaoRadius", 15, "ssao_radius", "", "slider", "available", percent()),
    row("antiAliasing", 1, "antiAliasing", "render/antialias", "fxaa", "antialias", "", "select", "partial",
        options([opt("off", "settings_antialias_off"), opt("fxaa", "settings_antialias_fxaa")])),
    row("forceSoftwareRender", 1, "forceSoftwareRender", "ui/forceSoftwareSceneGraph", false, "software_render",
        "software_render_tip", "toggle", "partial", { limitationKey: "settings_restart_required" }),

    row("invertOrbitX", 2, "invertOrbitX", "ui/invertOrbitX", false, "invert_orbit_x", "", "toggle", "available"),
    row("invertOrbitY", 2, "invertOrbitY", "ui/invertOrbitY", false, "invert_orbit_y", "", "toggle", "available"),
    row("invertZoom", 2, "invertZoom", "ui/invertZoom", false, "invert_zoom", "", "toggle", "available"),
    row("orbitSensitivity", 2, "orbitSensitivity", "input/orbitSensitivity", 100, "orbit_sensitivity",
        "orbit_sensitivity_tip", "slider", "available", slider(20, 200, 5, "%")),
    row("zoomSensitivity", 2, "zoomSensitivity", "input/zoomSensitivity", 100, "zoom_speed", "", "slider", "available",
        slider(20, 200, 5, "%")),
    row("inputDevice", 2, "inputDevice", "input/device", "mouse", "input_device", "", "segment", "partial",
        options([opt("mouse", "settings_input_mouse"), opt("trackpad", "settings_input_trackpad")])),
    row("showNavCube", 2, "showNavCube", "ui/showNavCube", true, "nav_cube", "", "toggle", "available"),
    row("showCornerAxes", 2, "showCornerAxes", "ui/showCornerAxes", false, "corner_axes", "", "toggle", "available"),
    row("viewportCursor", 2, "viewportCursor", "ui/viewportCursor", "arrow", "cursor", "", "segment", "available",
        options([opt("arrow", "settings_cursor_arrow"), opt("hand", "settings_cursor_hand"),
                 opt("crosshair", "settings_cursor_cross")])),
    row("showPerfHud", 2, "showPerfHud", "ui/showPerfHud", false, "perf_hud", "", "toggle", "available"),

    row("clinicName", 3, "clinicName", "report/clinicName", "", "clinic_name", "", "text", "available"),
    row("clinicianName", 3, "", "", "", "clinician", "", "text", "unavailable", { placeholderKey: "settings_clinician_ph" }),
    row("clinicLogoPath", 3, "clinicLogoPath", "report/clinicLogoPath", "", "clinic_logo", "", "action", "available",
        { actionKey: "settings_clinic_logo_pick" }),
    row("measurementUnit", 3, "measurementUnit", "app/measurementUnit", "mm", "units", "units_tip", "segment", "available",
        options([opt("mm", "settings_units_mm"), opt("in", "settings_units_in")])),
    row("reportTemplate", 3, "", "", "standard", "report_template", "", "select", "unavailable"),
    row("anonymisePatient", 3, "anonymisePatient", "report/anonymise", false, "anonymise", "", "toggle", "available"),

    row("projectRoot", 4, "projectRoot", "paths/projects", "", "project_folder", "", "action", "available",
        { actionKey: "settings_change" }),
    row("autosaveMinutes", 4, "", "", 0, "autosave", "", "select", "unavailable",
        options([opt(0, "settings_autosave_off")])),
    row("exportFormat", 4, "exportFormat", "data/exportFormat", "ply-bin", "export_default", "", "select", "available",
        options([opt("ply-bin", ""), opt("ply-ascii", ""), opt("stl-bin", ""), opt("obj", "")])),
    row("clearMeshCache", 4, "", "", "", "mesh_cache", "", "action", "available", { actionKey: "settings_clear" }),
    row("cacheLimitGb", 4, "cacheLimitGb", "data/cacheLimitGb", 8, "cache_limit", "", "slider", "available",
        slider(1, 20, 1, " GB")),

    row("currentUser", 5, "currentUser", "user/lastUser", "", "signed_in", "", "readonly", "available"),
    row("currentWorkspace", 5, "currentWorkspace", "workspace/last", "", "workspace", "", "readonly", "available"),
    row("offlineMode", 5, "", "", false, "offline_mode", "", "toggle", "unavailable"),

    row("updateCheckOnLaunch", 6, "updateCheckOnLaunch", "update/checkOnLaunch", true, "check_on_launch", "", "toggle",
        "available"),
    row("checkNow", 6, "", "", "", "check_now", "", "action", "available", { actionKey: "settings_check_now" }),
    row("repairInstall", 6, "", "", "", "repair_install", "repair_install_tip", "action", "available",
        { actionKey: "settings_repair_install" }),
    row("updateChannel", 6, "", "", "stable", "update_channel", "unavailable_tip", "segment", "unavailable",
        options([opt("stable", "settings_channel_stable"), opt("beta", "settings_channel_beta")])),
    row("resetTours", 6, "", "", "", "tours", "tours_tip", "action", "available", { actionKey: "settings_reset" })
]

// The preview drawn for a row (a file in previews/), empty for none.
var previews = {
    viewportDarkPlane: "LightingPreview.qml", lightIntensity: "LightingPreview.qml",
    fillLightRatio: "LightingPreview.qml", warmth: "LightingPreview.qml", ambient: "LightingPreview.qml",
    diffuse: "LightingPreview.qml", specular: "LightingPreview.qml", specularPower: "LightingPreview.qml",
    ssaoEnabled: "LightingPreview.qml", ssaoRadius: "LightingPreview.qml",
    antiAliasing: "AntiAliasPreview.qml",
    invertOrbitX: "OrbitPreview.qml", invertOrbitY: "OrbitPreview.qml", orbitSensitivity: "OrbitPreview.qml",
    invertZoom: "ZoomPreview.qml", zoomSensitivity: "ZoomPreview.qml",
    inputDevice: "InputPreview.qml",
    showNavCube: "OverlayPreview.qml", showCornerAxes: "OverlayPreview.qml",
    viewportCursor: "CursorPreview.qml",
    showPerfHud: "PerfHudPreview.qml",
    clinicName: "ReportPreview.qml", clinicLogoPath: "ReportPreview.qml",
    measurementUnit: "UnitsPreview.qml",
    anonymisePatient: "AnonymisePreview.qml",
    uiScale: "ScalePreview.qml",
    reduceMotion: "MotionPreview.qml"
}
function previewOf(id) { return previews.hasOwnProperty(id) ? previews[id] : "" }

// The labels of the export formats are file-format names, the same in every language.
var exportFormatLabels = { "ply-bin": "PLY", "ply-ascii": "PLY ASCII", "stl-bin": "STL", "obj": "OBJ" }

function rowById(id) {
    for (var i = 0; i < rows.length; ++i)
        if (rows[i].id === id)
            return rows[i]
    return null
}

function rowsOf(panel) {
    return rows.filter(function(r) { return r.panel === panel })
}

// Map from settings key to default for the rows of `panel` that are backed by a setting.
function defaultsOf(panel) {
    var out = {}
    rowsOf(panel).forEach(function(r) { if (r.key !== "") out[r.key] = r.def })
    return out
}

// Rows whose control writes a bridge property.
function isLive(r) { return r.prop !== "" && r.availability !== "unavailable" }

// The account rows show who is signed in and where; they are no preference.
function isPreference(r) { return isLive(r) && r.key !== "user/lastUser" && r.key !== "workspace/last" }

function asText(v) { return v === undefined || v === null ? "" : String(v) }

// The live value of every live row, read from `bridge`: a binding over this
// re-evaluates on every write by anyone.
function liveValues(bridge) {
    var out = {}
    if (!bridge)
        return out
    rows.forEach(function(r) { if (isLive(r)) out[r.id] = bridge[r.prop] })
    return out
}

// The default of row `r` on this machine: what the bridge property named by
// its defProp gives (the language of the system, when none was chosen), else its def.
function defaultOf(r, bridge) {
    var p = r.optional.defProp
    if (p && bridge && bridge[p] !== undefined && bridge[p] !== null && asText(bridge[p]) !== "")
        return bridge[p]
    return r.def
}

// The default of every live row, by id (see defaultOf).
function defaultValues(bridge) {
    var out = {}
    rows.forEach(function(r) { if (isLive(r)) out[r.id] = defaultOf(r, bridge) })
    return out
}

// Rows whose live value differs from its default (`defaults` from
// defaultValues, else each row's def), compared as text, in catalogue order.
function changedRows(live, defaults) {
    return rows.filter(function(r) {
        var def = defaults && (r.id in defaults) ? defaults[r.id] : r.def
        return isPreference(r) && (r.id in live) && asText(live[r.id]) !== asText(def)
    })
}

// The first row (catalogue order) whose value differs, as text, between two
// evaluations; null when none does.
function firstDifference(previous, current) {
    for (var i = 0; i < rows.length; ++i) {
        var r = rows[i]
        if ((r.id in current || r.id in previous) && asText(previous[r.id]) !== asText(current[r.id]))
            return r
    }
    return null
}

// Turkish letters folded to their plain Latin form, the rest lower-cased, so
// that "isik" finds "Işık" and "ISIK" alike.
var foldMap = { "İ": "i", "I": "i", "ı": "i", "Ş": "s", "ş": "s", "Ğ": "g", "ğ": "g", "Ü": "u", "ü": "u",
                "Ö": "o", "ö": "o", "Ç": "c", "ç": "c" }
function fold(text) {
    var s = asText(text)
    var out = ""
    for (var i = 0; i < s.length; ++i) {
        var c = s.charAt(i)
        out += foldMap.hasOwnProperty(c) ? foldMap[c] : c.toLowerCase()
    }
    return out
}

// The flat search result for `query`: per panel with hits a heading entry
// {heading: true, panel} followed by {heading: false, row} entries in
// catalogue order. `translate` maps a text key to its text. Empty for an
// empty query.
function search(query, translate) {
    var q = fold(query).trim()
    var out = []
    if (q === "")
        return out
    for (var p = 0; p < panelCount; ++p) {
        var hits = rowsOf(p).filter(function(r) {
            var hay = fold(translate(r.titleKey) + " " + (r.tipKey ? translate(r.tipKey) : "") + " " + r.key)
            return hay.indexOf(q) >= 0
        })
        if (hits.length === 0)
            continue
        out.push({ heading: true, panel: p, row: null })
        hits.forEach(function(r) { out.push({ heading: false, panel: p, row: r }) })
    }
    return out
}

// Hits per panel of a search result.
function hitCounts(result) {
    var counts = []
    for (var p = 0; p < panelCount; ++p)
        counts.push(0)
    result.forEach(function(e) { if (!e.heading) counts[e.panel]++ })
    return counts
}

// A slider value clamped to [min, max] and snapped to the step grid from min.
function snap(value, min, max, step) {
    var v = Number(value)
    if (!isFinite(v))
        v = min
    v = Math.min(max, Math.max(min, v))
    if (step > 0)
        v = Math.min(max, min + Math.round((v - min) / step) * step)
    return v
}

// A slider read-out: whole numbers for steps of 1 or more, otherwise as many
// decimals as the step needs (at most 4), then the suffix.
function readout(value, step, suffix) {
    var decimals = 0
    if (step < 1) {
        var s = step
        while (decimals < 4 && Math.abs(s - Math.round(s)) > 1e-9) {
            s *= 10
            ++decimals
        }
    }
    return Number(value).toFixed(decimals) + (suffix || "")
}

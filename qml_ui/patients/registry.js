.pragma library

// Stand-in until the patient registry pages exist: the helpers of the patients
// script that the shell pages use. `registry` is the PatientRegistry object;
// `t` looks a text up by key (Lang.t).

// Calls the registry procedure and hands the callback (success, data, error):
// data is the result (the "v" member of the data text), error the decoded
// error object.
function call(registry, procedure, parameters, callback) {
    if (!registry || typeof registry.call !== "function") {
        callback(false, null, { kod: "sunucu_hatasi" })
        return
    }
    registry.call(procedure, parameters || {}, function(ok, dataJson, errorJson) {
        var data = decode(dataJson)
        callback(ok, data && typeof data === "object" && "v" in data ? data.v : null, decode(errorJson))
    })
}

function decode(text) {
    if (text === undefined || text === null || text === "")
        return null
    if (typeof text !== "string")
        return text
    try {
        return JSON.parse(text)
    } catch (e) {
        return null
    }
}

var identityFields = ["kimlik", "kimlik_no", "kimlik_turu", "tc", "tc_no", "tc_kimlik", "codice_fiscale"]

function fieldOf(item) {
    return item ? (item.alan || item.kod || "") : ""
}

// The missing items without the identity fields, which never block.
function eksikFiltre(items) {
    var list = Array.isArray(items) ? items : []
    return list.filter(function(item) { return identityFields.indexOf(fieldOf(item)) < 0 })
}

function engelleyiciVar(items) {
    return (Array.isArray(items) ? items : []).some(function(item) { return item && item.seviye === "engelleyici" })
}

function errorCode(error) {
    if (!error)
        return ""
    if (typeof error === "string")
        return error
    return error.kod || error.code || ""
}

function hataMetni(error, t) {
    var code = errorCode(error)
    var text = code ? t("hk_err_" + code) : ""
    return text ? text : t("hk_err_sunucu_hatasi")
}

function taniAdi(diagnosis, t) {
    if (!diagnosis)
        return ""
    var code = typeof diagnosis === "string" ? diagnosis : (diagnosis.kod || "")
    var text = code ? t("hk_tanikod_" + code) : ""
    if (text)
        return text
    return (typeof diagnosis === "object" && diagnosis.ad) ? diagnosis.ad : code
}

function doktorAdi(doctor) {
    if (!doctor)
        return ""
    return [doctor.unvan, doctor.ad, doctor.soyad].filter(function(part) { return part }).join(" ")
}

var workspaceCodes = {
    "Lower Extremity": "lower_extremity",
    "Head Socket Analyses": "head_socket_analyses",
    "Head Socket Design": "head_socket_design",
    "Upper Extremity": "upper_extremity",
    "Insoles": "insoles",
    "Splint": "splint",
    "AFO": "afo",
    "Scoliosis": "scoliosis"
}

function wsKod(name) {
    if (workspaceCodes[name] !== undefined)
        return workspaceCodes[name]
    return String(name || "").toLowerCase().replace(/[^a-z0-9]+/g, "_").replace(/^_+|_+$/g, "").substring(0, 32)
}

function wsAd(code) {
    for (var name in workspaceCodes) {
        if (workspaceCodes[name] === code)
            return name
    }
    return ""
}

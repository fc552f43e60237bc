.pragma library

// The patients pages' script library: the registry's gateway with decoded
// answers, and the vocabulary every page shares (error texts, field names, the
// identity-field filter, dates, relative times, workspace codes, the doctor
// invitation). Stateless. `registry` is the PatientRegistry object (pages pass
// their own, so a host can hand in another); `t` looks a text up by key
// (Lang.t: an empty text for a missing key).

// ---- gateway ----

function decode(text, fallback) {
    if (typeof text !== "string")
        return text === undefined || text === null ? fallback : text
    try {
        return JSON.parse(text)
    } catch (e) {
        return fallback
    }
}

function answer(callback) {
    return function(ok, dataJson, errorJson) {
        var data = decode(dataJson, { v: null })
        var value = data && typeof data === "object" && "v" in data ? data.v : null
        callback(ok === true, value, decode(errorJson, {}) || {})
    }
}

// Calls the procedure; callback(ok, data, error) with the result ("v") and the
// decoded error object. Without a callback the answer is dropped.
function call(registry, rpc, params, callback) {
    if (!registry || typeof registry.call !== "function") {
        if (callback)
            callback(false, null, { http: 0, kod: "sunucu_hatasi", mesaj: "" })
        return
    }
    registry.call(rpc, params || {}, callback ? answer(callback) : undefined)
}

// Reads a table ("table?query", values already percent-encoded) the same way.
function rest(registry, path, callback) {
    if (!registry || typeof registry.fetchRest !== "function") {
        if (callback)
            callback(false, null, { http: 0, kod: "sunucu_hatasi", mesaj: "" })
        return
    }
    registry.fetchRest(path, callback ? answer(callback) : undefined)
}

// The number as the registry normalises it (the default prefix for a number
// without one); as given when the registry cannot normalise.
function telefonNormal(registry, text, onEk) {
    return registry && typeof registry.normalizePhone === "function" ? registry.normalizePhone(text, onEk) : text
}

// ---- errors and field names ----

function errorCode(error) {
    if (!error)
        return ""
    if (typeof error === "string")
        return error
    return error.kod || ""
}

function textOr(t, key, fallbackKey) {
    var text = t(key)
    return text ? text : t(fallbackKey)
}

// The text of an error object; empty without one.
function hataMetni(error, t) {
    if (!error)
        return ""
    var code = errorCode(error)
    return textOr(t, "hk_err_" + (code || "sunucu_hatasi"), "hk_err_sunucu_hatasi")
}

// Field name -> text of the field errors of a refused save; a later error of
// the same field wins.
function alanHatalari(hatalar, t) {
    var map = {}
    ;(Array.isArray(hatalar) ? hatalar : []).forEach(function(e) {
        if (e && e.alan !== undefined)
            map[e.alan] = textOr(t, "hk_err_" + (e.kod || ""), "hk_err_sunucu_hatasi")
    })
    return map
}

function alanAdi(alan, t) {
    var key = "hk_alan_" + alan
    var text = t(key)
    if (text && text !== key)
        return text
    if (alan === "_")
        return ""
    return String(alan || "").replace(/_/g, " ")
}

// One line naming every failing field: "Missing/invalid: a, b".
function hataOzeti(map, t) {
    var names = []
    for (var alan in map) {
        if (!map[alan] || alan === "_")
            continue
        var name = alanAdi(alan, t)
        if (name && names.indexOf(name) < 0)
            names.push(name)
    }
    return names.length ? t("form_eksik_ozet").replace("%1", names.join(", ")) : ""
}

var identityFields = ["kimlik", "kimlik_no", "kimlik_turu", "tc", "tc_no", "tc_kimlik", "codice_fiscale"]

function kimlikAlani(alan) {
    return identityFields.indexOf(alan) >= 0
}

// The missing items without those naming an identity field, which never
// block and are never reported as missing.
function eksikFiltre(items) {
    if (!Array.isArray(items))
        return items || []
    return items.filter(function(item) {
        var field = item ? (item.alan ? item.alan : (item.kod || "")) : ""
        return !kimlikAlani(field)
    })
}

function engelleyiciVar(items) {
    return eksikFiltre(items).some(function(item) { return item && item.seviye === "engelleyici" })
}

// ---- names ----

function taniAdi(kod, ad, t) {
    var key = "hk_tanikod_" + kod
    var text = kod ? t(key) : ""
    if (text && text !== key)
        return text
    return ad ? ad : (kod || "")
}

function doktorAdi(doctor) {
    if (!doctor)
        return ""
    return [doctor.unvan, doctor.ad, doctor.soyad].filter(function(part) { return part }).join(" ")
}

// ---- dates ----

function pad2(n) {
    return (n < 10 ? "0" : "") + n
}

// An ISO date in the region's way of writing dates.
function tarihGoster(iso, bolge) {
    if (!iso)
        return ""
    var parts = String(iso).substring(0, 10).split("-")
    if (parts.length !== 3)
        return iso
    if (bolge === "IT")
        return parts[2] + "/" + parts[1] + "/" + parts[0]
    if (bolge === "EN")
        return parts.join("-")
    return parts[2] + "." + parts[1] + "." + parts[0]
}

// A typed date as yyyy-MM-dd, or empty; the calendar is not checked.
function tarihIso(text) {
    var s = String(text || "").trim()
    var m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s)
    if (m)
        return m[1] + "-" + pad2(+m[2]) + "-" + pad2(+m[3])
    m = /^(\d{1,2})[./](\d{1,2})[./](\d{4})$/.exec(s)
    if (m)
        return m[3] + "-" + pad2(+m[2]) + "-" + pad2(+m[1])
    return ""
}

// How long ago a time was ("just now", "5 min ago", ... ), or its date.
// `now` (milliseconds) defaults to the present.
function ozetSure(iso, t, now) {
    if (!iso)
        return ""
    var then = new Date(iso).getTime()
    if (isNaN(then))
        return ""
    var minutes = Math.round(((now === undefined ? Date.now() : now) - then) / 60000)
    if (minutes < -1)
        return tarihGoster(iso, "TR")
    if (minutes < 1)
        return t("hk_az_once")
    if (minutes < 60)
        return t("hk_dk_once").replace("%1", minutes)
    var hours = Math.round(minutes / 60)
    if (hours < 24)
        return t("hk_saat_once").replace("%1", hours)
    var days = Math.round(hours / 24)
    if (days === 1)
        return t("hk_dun")
    if (days < 7)
        return t("hk_gun_once").replace("%1", days)
    return tarihGoster(iso, "TR")
}

// ---- workspaces ----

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

// ---- doctor invitation ----

// Asks the backend to e-mail an invitation and watches its outcome:
// cb(durum, text) with "gonderildi", "hata" or "bekliyor". `sonra`
// (function, milliseconds) schedules the polls (HkDelay.sonra); without it the
// invitation is reported as queued at once. At most 5 polls.
function davetGonder(registry, doktorId, t, cb, sonra) {
    call(registry, "ops_doktor_davet_gonder_v1", { p_doktor: doktorId }, function(ok, data, error) {
        if (!ok) {
            cb("hata", hataMetni(error, t))
            return
        }
        if (!data || data.ok === false) {
            var first = data && Array.isArray(data.hatalar) && data.hatalar.length ? data.hatalar[0] : null
            cb("hata", first ? textOr(t, "hk_err_" + (first.kod || ""), "hk_err_sunucu_hatasi") : t("hk_err_sunucu_hatasi"))
            return
        }
        if (typeof sonra !== "function") {
            cb("bekliyor", t("hk_davet_kuyrukta"))
            return
        }
        var viaSignIn = data.yontem === "giris"
        var polls = 0
        function poll() {
            polls++
            call(registry, "ops_doktor_davet_sonucu_v1", { p_doktor: doktorId }, function(okPoll, result) {
                var state = okPoll && result ? result.durum : ""
                if (state === "gonderildi") {
                    cb("gonderildi", t(viaSignIn ? "hk_davet_giris" : "hk_davet_kayit"))
                } else if (state === "hata") {
                    cb("hata", invitationFailure(result, t))
                } else if (polls >= 5) {
                    cb("bekliyor", t("hk_davet_kuyrukta"))
                } else {
                    sonra(poll, 1500)
                }
            })
        }
        sonra(poll, 1200)
    })
}

function invitationFailure(result, t) {
    if (result.http === 429 || result.kod === "over_email_send_rate_limit") {
        var m = /(\d+)\s*seconds?/.exec(String(result.mesaj || ""))
        return m ? t("hk_davet_bekle_sn").replace("%1", m[1]) : t("hk_davet_bekle_dk")
    }
    return t("hk_davet_teslim_edilemedi").replace("%1", result.http ? result.http : "-")
}

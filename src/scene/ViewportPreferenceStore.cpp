/*
 * Table-driven preferences: one static row per preference holds its bridge name, its settings key
 * and a default whose QVariant type is also the type the value must have. The constructor fills an
 * in-memory hash from QSettings, reads are answered from that hash, and a change goes to the hash
 * and to QSettings together. A new preference needs one more row.
 */
#include "scene/ViewportPreferenceStore.h"

#include <QSettings>

namespace {

struct Preference {
    const char* name;
    const char* key;
    QVariant fallback;
};

// The table is built on the first call and does not change afterwards, so the pointers that find()
// returns stay valid.
const std::vector<Preference>& preferences()
{
    static const std::vector<Preference> table = {
        {"viewportDarkPlane", "ui/viewportDarkPlane", true},
        {"invertOrbitX", "input/invertOrbitX", false},
        {"invertOrbitY", "input/invertOrbitY", false},
        {"invertZoom", "input/invertZoom", false},
        {"orbitSensitivity", "input/orbitSensitivity", 100},
        {"zoomSensitivity", "input/zoomSensitivity", 100},
        {"inputDevice", "input/device", QStringLiteral("mouse")},
        {"showPerfHud", "render/showPerfHud", false},
        {"showNavCube", "ui/showNavCube", true},
        {"showCornerAxes", "ui/showCornerAxes", false},
        {"viewportCursor", "ui/viewportCursor", QStringLiteral("arrow")},
        {"lightIntensity", "render/lightIntensity", 75},
        {"fillLightRatio", "render/fillLightRatio", 40},
        {"warmth", "render/warmth", 50},
        {"ambient", "render/ambient", 30},
        {"diffuse", "render/diffuse", 70},
        {"specular", "render/specular", 15},
        {"specularPower", "render/specularPower", 40},
        {"ssaoEnabled", "render/ssaoEnabled", false},
        {"ssaoRadius", "render/ssaoRadius", 15},
        {"antiAliasing", "render/antiAliasing", QStringLiteral("fxaa")},
    };
    return table;
}

const Preference* find(const char* name)
{
    for (const Preference& p : preferences()) {
        if (qstrcmp(p.name, name) == 0)
            return &p;
    }
    return nullptr;
}

} // namespace

ViewportPreferenceStore::ViewportPreferenceStore()
{
    QSettings settings;
    for (const Preference& p : preferences()) {
        QVariant stored = settings.value(QString::fromLatin1(p.key), p.fallback);
        // A stored value of the wrong kind falls back to the default.
        if (!stored.convert(p.fallback.metaType()))
            stored = p.fallback;
        values_.insert(QString::fromLatin1(p.name), stored);
    }
}

QVariant ViewportPreferenceStore::value(const char* name) const
{
    const Preference* p = find(name);
    // An unknown name gives an invalid QVariant, which a caller can tell from a stored value.
    return p ? values_.value(QString::fromLatin1(name), p->fallback) : QVariant();
}

bool ViewportPreferenceStore::set(const char* name, const QVariant& value)
{
    const Preference* p = find(name);
    if (!p)
        return false;
    QVariant typed = value;
    if (!typed.convert(p->fallback.metaType()))
        return false;
    const QString key = QString::fromLatin1(name);
    // The comparison follows the conversion, so the argument's own type does not matter: the
    // string "50" for warmth becomes the integer 50, equals the default and writes nothing. An
    // unknown name or an inconvertible value also gives false.
    if (values_.value(key) == typed)
        return false;
    values_.insert(key, typed);
    QSettings().setValue(QString::fromLatin1(p->key), typed);
    return true;
}

QString ViewportPreferenceStore::settingsKey(const char* name)
{
    const Preference* p = find(name);
    return p ? QString::fromLatin1(p->key) : QString();
}

#pragma once

#include <QString>
#include <QVariant>
#include <QVariantHash>

// The viewport preferences of the QML bridge: backdrop, navigation, overlays,
// cursor, lighting, ambient occlusion and anti-aliasing. Each is read from the
// application's settings at construction (its default when absent) and
// written back at once when it changes.
//
// Threading: main thread only.
class ViewportPreferenceStore {
public:
    /// Reads every preference from the settings store.
    ViewportPreferenceStore();

    /// The value of preference `name` (a bridge property name).
    QVariant value(const char* name) const;
    /// Stores and persists `value`; false (nothing written) when unchanged.
    bool set(const char* name, const QVariant& value);

    /// The settings key of preference `name`, empty for an unknown name.
    static QString settingsKey(const char* name);

private:
    QVariantHash values_;
};

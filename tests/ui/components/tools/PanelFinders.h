#pragma once

// Finding a panel's widgets the way the tutorial flows and the user do: by
// text, object name or tutorialId. Test-only.

#include "scene/Lang.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace panelfind {

/// The first `T` below `root` whose text is `text` (buttons and labels; a
/// group box by its title).
template <typename T> T* byText(QWidget* root, const QString& text)
{
    for (T* widget : root->findChildren<T*>()) {
        if constexpr (requires { widget->title(); }) {
            if (widget->title() == text)
                return widget;
        } else if (widget->text() == text) {
            return widget;
        }
    }
    return nullptr;
}

/// The first `T` below `root` whose text is the translation of `key`.
template <typename T> T* byKey(QWidget* root, const char* key)
{
    return byText<T>(root, Lang::tr(key));
}

/// The first `T` below `root` carrying the dynamic property tutorialId = `id`.
template <typename T> T* byTutorialId(QWidget* root, const char* id)
{
    for (T* widget : root->findChildren<T*>()) {
        if (widget->property("tutorialId").toString() == QLatin1String(id))
            return widget;
    }
    return nullptr;
}

inline bool shownIn(const QWidget* root, const QWidget* widget)
{
    return widget && widget->isVisibleTo(root);
}

} // namespace panelfind

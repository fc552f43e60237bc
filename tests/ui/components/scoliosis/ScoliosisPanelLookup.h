#pragma once

#include <QString>
#include <QWidget>

namespace scoliosistest {

/// The first descendant of `root` of type T whose "tutorialId" property is
/// `id`; null when there is none.
template <typename T> T* byTutorialId(const QWidget* root, const char* id)
{
    for (T* widget : root->findChildren<T*>())
        if (widget->property("tutorialId").toString() == QLatin1String(id))
            return widget;
    return nullptr;
}

/// The descendant of `root` of type T with the object name `name`; null when there is none.
template <typename T> T* named(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name));
}

} // namespace scoliosistest

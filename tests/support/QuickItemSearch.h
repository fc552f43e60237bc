#pragma once

#include <QString>

class QQuickItem;

namespace testsupport {

/// The first item below `root` (itself included, depth first) whose object
/// name is `objectName`; null when none is, or for a null root.
QQuickItem* findQuickItem(QQuickItem* root, const QString& objectName);

} // namespace testsupport

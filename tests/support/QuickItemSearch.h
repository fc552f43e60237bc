#pragma once

#include <QRectF>
#include <QString>

class QQuickItem;

namespace testsupport {

/// The first item below `root` (itself included, depth first) whose object
/// name is `objectName`; null when none is, or for a null root.
QQuickItem* findQuickItem(QQuickItem* root, const QString& objectName);

/// Where `item` lies in its scene (window coordinates, Qt pixels).
QRectF sceneRect(const QQuickItem* item);

} // namespace testsupport

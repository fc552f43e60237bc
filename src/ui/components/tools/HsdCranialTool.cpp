/*
 * Sets up a named page that expands sideways, is capped at zero height and holds nothing but an
 * empty layout.
 */
#include "ui/components/tools/HsdCranialTool.h"

#include <QVBoxLayout>

HsdCranialTool::HsdCranialTool(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialTool"));
    setProperty("toolPageCompact", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumHeight(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

#pragma once

#include "scene/Lang.h"

#include <QString>

/// Gives a spin box (QSpinBox, QDoubleSpinBox or a subclass) the percent sign
/// where the interface language writes it, as Lang::percentText does: a
/// prefix in Turkish ("%15"), a suffix in English and Italian ("15%").
template <typename SpinBox> void setPercentAffix(SpinBox* box)
{
    const bool before = Lang::percentText(QStringLiteral("1")).startsWith(QLatin1Char('%'));
    box->setPrefix(before ? QStringLiteral("%") : QString());
    box->setSuffix(before ? QString() : QStringLiteral("%"));
}

/*
 * Clears the grouping-omission flag on a local QLocale, leaving the default locale unchanged.
 */
#include "scene/DisplayCount.h"

#include <QLocale>

namespace ortivex::measure {

QString count(qint64 value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

} // namespace ortivex::measure

/*
 * Builds the translated display text of a reason.
 */
#include "tools/common/UserReason.h"

#include "scene/Lang.h"

QString userReasonText(const UserReason& reason)
{
    if (reason.empty())
        return {};
    QString text = Lang::tr(reason.key.c_str());
    // Each arg() fills the lowest-numbered marker left, so order matters.
    for (const std::string& figure : reason.figures)
        text = text.arg(QString::fromStdString(figure));
    return text;
}

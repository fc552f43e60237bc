/*
 * Turns a spine level number into its short name, as a standard string or as a QString.
 */
#include "tools/scoliosis/geometry/VertebraLabel.h"

namespace scoliosis {

std::string vertebraLabel(int level)
{
    if (level <= 0)
        return "C7";
    if (level <= 12)
        return "T" + std::to_string(level);
    // Level 13 gives 13 - 12 = 1, so "L1", and level 17 gives "L5".
    if (level <= 17)
        return "L" + std::to_string(level - 12);
    return "S1";
}

QString vertebraLabelText(int level)
{
    return QString::fromStdString(vertebraLabel(level));
}

} // namespace scoliosis

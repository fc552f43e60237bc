/*
 * Picks the crop strategy by matching a lower-cased copy of the workspace name.
 */
#include "tools/crop/CropCutStrategy.h"

#include <cctype>

std::unique_ptr<ICropCutStrategy> createCropCutStrategy(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // The unsigned cast keeps negative chars out of std::tolower, whose behaviour is undefined for
    // them.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "insoles")
        return std::make_unique<InsolesCropCutStrategy>();
    if (lower == "head socket design")
        return std::make_unique<HsdCropCutStrategy>();
    return std::make_unique<StandardCropCutStrategy>();
}

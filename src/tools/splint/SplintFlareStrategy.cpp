/*
 * Picks the default flare values by an exact match on the lowercased workspace name.
 */
#include "tools/splint/SplintFlareStrategy.h"

#include <cctype>

std::unique_ptr<ISplintFlareStrategy> createSplintFlareStrategy(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // std::tolower is undefined for negative char values, hence the cast to unsigned char.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "lower extremity")
        return std::make_unique<LESplintFlareStrategy>();
    return std::make_unique<StandardSplintFlareStrategy>();
}

/*
 * Picks the import strategy by exact match of the lowered workspace name, falling back to
 * principal axes.
 */
#include "tools/alignment/ImportAlignmentStrategy.h"

#include <cctype>

std::unique_ptr<IImportAlignmentStrategy> createImportAlignmentStrategy(const std::string& workspaceName)
{
    std::string name = workspaceName;
    // Without the unsigned cast, bytes above 127 could reach tolower as negative values, which is
    // undefined.
    for (char& byte : name)
        byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
    if (name == "head socket analyses" || name == "head socket design")
        return std::make_unique<PreserveOrientationImportAlignmentStrategy>();
    if (name == "lower extremity")
        return std::make_unique<LeImportAlignmentStrategy>();
    return std::make_unique<PcaImportAlignmentStrategy>();
}

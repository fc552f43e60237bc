#include "tools/alignment/ImportAlignmentStrategy.h"

std::unique_ptr<IImportAlignmentStrategy> createImportAlignmentStrategy(const QString& workspaceName)
{
    const QString name = workspaceName.toLower();
    if (name == QLatin1String("head socket analyses") || name == QLatin1String("head socket design"))
        return std::make_unique<PreserveOrientationImportAlignmentStrategy>();
    if (name == QLatin1String("lower extremity"))
        return std::make_unique<LeImportAlignmentStrategy>();
    return std::make_unique<PcaImportAlignmentStrategy>();
}

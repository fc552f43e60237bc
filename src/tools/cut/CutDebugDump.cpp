#include "tools/cut/CutDebugDump.h"

#include "core/io/AtomicFileWrite.h"

#include <QFile>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataWriter.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cutdump {

std::string directory(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string();
}

void write(vtkPolyData* polyData, const std::string& path)
{
    if (!polyData)
        return;
    // Skip a missing directory quietly rather than let the writer complain.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error))
        return;
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    // The dump is only a debugging aid: a failure is not reported, but an
    // earlier dump of the same name stays whole.
    ortivex::io::writeFileAtomicallyVia(QString::fromStdString(path), [&writer](const QString& temporary) {
        writer->SetFileName(QFile::encodeName(temporary).constData());
        return writer->Write() == 1 && writer->GetErrorCode() == 0;
    });
}

} // namespace cutdump

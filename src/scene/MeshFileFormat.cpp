#include "scene/MeshFileFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace {

constexpr qint64 kSniffBytes = 512;

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool looksLikeBinaryStl(const QByteArray& raw, qint64 fileSize)
{
    if (fileSize < 84 || raw.size() < 84)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(raw.constData()) + 80;
    const std::uint32_t count = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
                                | (std::uint32_t(b[3]) << 24);
    return fileSize == 84 + 50 * qint64(count);
}

bool hasObjKeywordLine(const QByteArray& text)
{
    static const char* const keywords[] = {"v ", "vt ", "vn ", "f ", "g ", "o ", "mtllib ", "usemtl "};
    for (const QByteArray& rawLine : text.split('\n')) {
        qsizetype start = 0;
        while (start < rawLine.size()
               && (rawLine[start] == '\t' || rawLine[start] == '\r' || rawLine[start] == ' '))
            ++start;
        const QByteArray line = rawLine.mid(start);
        for (const char* keyword : keywords) {
            if (line.startsWith(keyword))
                return true;
        }
    }
    return false;
}

} // namespace

MeshFileFormat meshFormatFromExtension(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return MeshFileFormat::Unknown;
    const QString suffix = QString::fromUtf8(name.substr(dot)).toLower();
    if (suffix == QLatin1String(".ply"))
        return MeshFileFormat::Ply;
    if (suffix == QLatin1String(".stl"))
        return MeshFileFormat::Stl;
    if (suffix == QLatin1String(".obj"))
        return MeshFileFormat::Obj;
    if (suffix == QLatin1String(".vtp"))
        return MeshFileFormat::Vtp;
    return MeshFileFormat::Unknown;
}

MeshFileFormat meshFormatFromContent(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return MeshFileFormat::Unknown;
    const QByteArray raw = file.read(kSniffBytes);
    if (raw.isEmpty())
        return MeshFileFormat::Unknown;
    const qint64 fileSize = file.size();

    qsizetype start = 0;
    while (start < raw.size() && isAsciiSpace(raw[start]))
        ++start;
    const QByteArray text = raw.mid(start).toLower();

    if (text.startsWith("ply"))
        return MeshFileFormat::Ply;
    if (text.startsWith("<?xml") || text.contains("<vtkfile"))
        return MeshFileFormat::Vtp;
    if (looksLikeBinaryStl(raw, fileSize))
        return MeshFileFormat::Stl;
    if (text.startsWith("solid") && text.contains("facet"))
        return MeshFileFormat::Stl;
    if (hasObjKeywordLine(text))
        return MeshFileFormat::Obj;
    return MeshFileFormat::Unknown;
}

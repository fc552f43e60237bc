#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace meshio {

/// The bytes of a file, memory-mapped when possible, else read whole. The
/// view stays valid while the object lives. `path` is UTF-8.
class FileBytes {
public:
    explicit FileBytes(const std::string& path) : m_file(QString::fromStdString(path))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        m_ok = true;
        if (m_file.size() == 0)
            return;
        if (const uchar* mapped = m_file.map(0, m_file.size())) {
            m_data = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(m_file.size()));
        } else {
            m_copy = m_file.readAll();
            m_data = std::string_view(m_copy.constData(), std::size_t(m_copy.size()));
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool ok() const { return m_ok; }
    std::string_view data() const { return m_data; }

private:
    QFile m_file;
    QByteArray m_copy;
    std::string_view m_data;
    bool m_ok = false;
};

} // namespace meshio

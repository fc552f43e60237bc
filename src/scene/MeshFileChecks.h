#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Checks that run before a VTK reader sees a file, for the damage that those
/// readers do not survive (scanner exports that were cut short).
/// Any thread; paths are UTF-8.
namespace meshio {

/// An STL file looked at once, before it is read: whether the STL reader
/// takes it for text (by its content), and for a binary one the header's
/// count and the size, from one open of the file that stays open for reading
/// its records (readBinaryStl).
class StlFile {
public:
    explicit StlFile(const std::string& path);
    ~StlFile();
    StlFile(const StlFile&) = delete;
    StlFile& operator=(const StlFile&) = delete;

    /// False when the file cannot be opened.
    bool opened() const { return opened_; }
    /// Text by its content, as the STL reader tells.
    bool text() const { return text_; }

    /// True when the file may be handed to the STL reader: a binary one must
    /// hold the 84-byte header and at least as many 50-byte triangle records
    /// as the header's count claims. Text passes unchecked (its reader stops
    /// cleanly at bad input). False when it cannot be opened.
    bool complete() const;

    /// The number of facets the file holds, as its reader sees it: for a
    /// binary file the records after the header up to the end of the file
    /// (both readers read to the end whatever the header's count says; a last
    /// record cut off in its 2-byte attribute still counts), for a text one
    /// the number of complete facets (each closed by "endfacet"). -1 when it
    /// cannot be opened.
    std::int64_t facets() const { return facets_; }

    /// The facet count a binary file's header announces; -1 for a text file,
    /// a file shorter than its header or one that cannot be opened.
    std::int64_t announcedFacets() const { return announced_; }

    /// The size in bytes of a binary file; 0 for a text file or one that
    /// cannot be opened.
    std::size_t size() const { return size_; }

    /// Reads `bytes` of a binary file at `offset` (from any thread); false
    /// when the file cannot give them all (an error, or it became shorter).
    bool readAt(unsigned char* into, std::size_t bytes, std::size_t offset) const;

private:
    int fd_ = -1;
    std::size_t size_ = 0;
    bool opened_ = false;
    bool text_ = false;
    std::int64_t facets_ = -1;
    std::int64_t announced_ = -1;
};

} // namespace meshio

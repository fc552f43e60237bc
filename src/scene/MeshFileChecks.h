#pragma once

#include <cstdint>
#include <string>

/// Checks that run before a VTK reader sees a file, for the damage that those
/// readers do not survive (scanner exports that were cut short). Each returns
/// true when the file may be handed to the reader.
/// Any thread; paths are UTF-8.
namespace meshio {

/// STL: when the file is one the STL reader treats as binary (not text by its
/// content), it must hold the 84-byte header and at least as many 50-byte
/// triangle records as the header's count claims. ASCII STL passes unchecked
/// (its reader stops cleanly at bad input). False also when it cannot be opened.
bool binaryStlIsComplete(const std::string& path);

/// STL: the number of facets the file holds, as its reader sees it: for a
/// binary file the records after the header up to the end of the file (both
/// readers read to the end whatever the header's count says; a last record
/// cut off in its 2-byte attribute still counts), for a text one the number
/// of complete facets (each closed by "endfacet"). -1 when it cannot be opened.
std::int64_t stlFacetCount(const std::string& path);

/// STL: the facet count a binary file's header announces; -1 for a text file,
/// a file shorter than its header or one that cannot be opened.
std::int64_t stlHeaderFacetCount(const std::string& path);

} // namespace meshio

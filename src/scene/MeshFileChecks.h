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

/// STL: the number of facets the file holds, as its reader sees it: the
/// header's count for a binary file, the number of complete facets (each
/// closed by "endfacet") for a text one. -1 when it cannot be opened.
std::int64_t stlFacetCount(const std::string& path);

} // namespace meshio

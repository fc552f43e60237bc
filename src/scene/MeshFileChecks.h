#pragma once

#include <string>

/// Checks that run before a VTK reader sees a file, for the damage that those
/// readers do not survive (scanner exports that were cut short or carry bad
/// indices). Each returns true when the file may be handed to the reader.
/// Any thread; paths are UTF-8.
namespace meshio {

/// STL: when the file is one the STL reader treats as binary (not text by its
/// content), it must hold the 84-byte header and at least as many 50-byte
/// triangle records as the header's count claims. ASCII STL passes unchecked
/// (its reader stops cleanly at bad input). False also when it cannot be opened.
bool binaryStlIsComplete(const std::string& path);

/// Outcome of checkObjFile.
enum class ObjCheck { Ok, Damaged, NonFinite };

/// OBJ: every index of the "f", "l" and "p" lines (vertex, texture and normal
/// index of each corner) must refer to an element defined before the line (a
/// positive index i needs i ≤ count, a negative, relative index -i needs
/// i ≤ count, 0 is invalid), else Damaged; a "v" line whose coordinates spell
/// NaN or infinity gives NonFinite (the OBJ reader would silently read 0).
/// Tokens that are not numbers are left to the reader. Damaged also when the
/// file cannot be opened.
ObjCheck checkObjFile(const std::string& path);

} // namespace meshio

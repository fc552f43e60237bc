#pragma once

#include <vtkSmartPointer.h>

#include <cstddef>
#include <string>

class vtkPolyData;

namespace meshio {

class StlFile;

/// Reads a binary STL file into the same polydata vtkSTLReader gives with its
/// default settings: float points merged where their coordinates are exactly
/// equal, numbered in order of first use; one triangle per facet record, in
/// file order, except those whose corners merge together; no normals and no
/// scalars. The facet records are read in chunks from several threads and the
/// points merged through hash tables in parallel.
///
/// Null when the file is not plainly a well-formed binary STL, so the caller
/// reads it with vtkSTLReader as before: it cannot be read, vtksys takes it
/// for text, its size is not 84 + 50 x (a whole number of facets), a
/// coordinate is not finite, or its records cannot all be read.
vtkSmartPointer<vtkPolyData> readBinaryStl(const std::string& path);

/// The same for a file already looked at.
vtkSmartPointer<vtkPolyData> readBinaryStl(const StlFile& file);

/// The same for a binary STL held in memory, `size` bytes at `data`, as a
/// reader of a file of those bytes gets it; a coordinate that is not finite is
/// kept as it is, for the caller's checks to judge. Null when the size is not
/// 84 + 50 x (a whole number of facets).
vtkSmartPointer<vtkPolyData> readBinaryStlBytes(const unsigned char* data, std::size_t size);

} // namespace meshio

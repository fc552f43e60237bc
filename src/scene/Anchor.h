#pragma once

#include <memory>
#include <string>

class Mesh;

/// The prosthetic adapter block fixed to the distal end of a socket: a mesh
/// of the wanted outer size centred on the origin.
///
/// Its shape comes from the adapter model shipped beside the executable
/// ("<application dir>/adapters/adapter.stl" by default, any STL the VTK reader accepts),
/// centred and stretched to the size; when that file is missing, is not a
/// regular file or has no points, a box of the same size stands in. Nothing is
/// reported and nothing throws in these cases.
///
/// Sizes are millimetres along x, y, z. Built completely by the constructor;
/// the adapter file is read anew for every anchor. Main thread only.
class Anchor {
public:
    /// `adapterDirectory`: the folder holding adapters/adapter.stl; empty
    /// means the application's folder.
    Anchor(double sizeX, double sizeY, double sizeZ, std::string adapterDirectory = {});

    /// Absolute path of the adapter model when it exists as a regular file,
    /// else the empty string.
    std::string resolveAdapterStlPath() const;
    /// mesh = the adapter model, its bounds centred on the origin and, when
    /// all three sizes are positive, scaled to sizeX x sizeY x sizeZ (sizes
    /// below 0.1 count as 0.1); otherwise the model keeps its own size. Falls
    /// back to createFallbackCube without a usable model.
    void createAnchor(double sizeX, double sizeY, double sizeZ);
    /// mesh = a box centred on the origin with edges max(size, 0.1).
    void createFallbackCube(double sizeX, double sizeY, double sizeZ);

    std::shared_ptr<Mesh> mesh; ///< the block (new mapper and actor); null until built
    std::string adapterDirectory; ///< see the constructor
};

#pragma once

class ITool;

/// Where the tool manager finds the tool filed under an id. The workspace's
/// tool container implements it; the manager never sees the container itself.
///
/// Threading: main thread only.
class IToolLookup {
public:
    virtual ~IToolLookup() = default;

    /// The tool filed under `id`, or null when none is (0 = no tool).
    virtual ITool* toolFor(int id) const = 0;
};

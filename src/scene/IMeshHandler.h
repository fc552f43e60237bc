#pragma once

/// Base of the scene handlers that take part in the mesh module's event
/// wiring. The mesh module owns every handler; others get raw pointers.
class IMeshHandler {
public:
    virtual ~IMeshHandler() = default;

    /// Subscribes the handler's own events; called once per workspace by the
    /// mesh module. The default subscribes nothing.
    virtual void subscribeToMeshEvents() {}
};

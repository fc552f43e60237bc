#pragma once

namespace ortivex::qmlmodules {

/// A function that registers QML modules (types or singletons) with Qt once;
/// it must be harmless when called again.
using Registrar = void (*)();

/// Adds `registrar` to the registrations that run before any area loads QML.
/// The area that owns a module adds it at start-up (the shell's bridge module
/// "OrtivexBridge" is added by the application and the test main); adding the
/// same registrar again does nothing. Thread-safe.
void add(Registrar registrar);

/// Runs every registrar added so far, in the order added. Code that loads QML
/// which may import such a module calls this first. Main thread.
void registerAll();

} // namespace ortivex::qmlmodules

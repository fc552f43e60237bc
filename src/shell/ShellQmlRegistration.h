#pragma once

/// Registers the QML singletons of the module "OrtivexBridge" 1.0 (`QmlBridge`).
/// Idempotent; main thread, after the Qt application exists.
void registerShellQmlSingletons();

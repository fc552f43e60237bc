#pragma once

/// Registers the QML singletons of the module "OrtivexBridge" 1.0 (`QmlBridge`).
/// Idempotent; main thread, after the Qt application exists.
void registerShellQmlSingletons();

class QObject;
/// Registers `registry` (not owned; it must outlive every engine) as the
/// singleton "PatientRegistry" of the same module, the same object in every
/// engine created after the call (a later registry serves the engines created
/// after it); null is ignored. Main thread.
void registerPatientRegistrySingleton(QObject* registry);

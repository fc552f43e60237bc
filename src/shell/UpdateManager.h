#pragma once

#include <QObject>

/// The in-application update manager.
///
/// Stand-in until the update service exists: the four launch tasks, which
/// start-up runs once in this order, do nothing. Threading: main thread.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    explicit UpdateManager(QObject* parent = nullptr);

    /// Makes the stored update settings consistent with the running version.
    void enforceRegistryConsistency();
    /// Installs the scheduled update check.
    void registerScheduledTask();
    /// Keeps the click-to-run update shortcuts in place.
    void installClickToRunShortcuts();
    /// Checks for a newer release when the user asked for checks at launch.
    void checkOnLaunch();
};

#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

/// The local test backend as its own process (the ortivex-test-backend
/// program), for tests that start the whole program: the program makes its
/// own application, so the server cannot live in the test's process before
/// it. Started with the demo clinic and every other demo seed, as
/// scripts/run-with-test-backend.sh starts it; listens on 127.0.0.1 only.
/// Ended (SIGTERM, then waited for) by the destructor.
class BackendProcess {
public:
    /// Starts `executable` with `seeds` (paths of seed files, in order) and
    /// `extraArguments` (e.g. "--tls-port", "N"), and waits up to 10 s for it
    /// to say READY; isValid() tells.
    BackendProcess(
        const QString& executable, const QStringList& seeds, const QStringList& extraArguments = {});
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    /// The demo seeds of `folder` as the script gives them: demo-clinic.json
    /// first, then every other demo-*.json in name order.
    static QStringList demoSeeds(const QString& folder);

    bool isValid() const { return ready_; }
    /// What the process printed before it was ready, or why it did not start.
    QString output() const { return output_; }
    QString baseUrl() const { return baseUrl_; }
    QString anonKey() const { return anonKey_; }
    /// "https://127.0.0.1:<port>" when started with --tls-port, else empty.
    QString tlsUrl() const { return tlsUrl_; }
    /// The seed's first account and the password made for this run.
    QString account() const { return account_; }
    QString password() const { return password_; }
    /// Sets ORTIVEX_BACKEND_URL and ORTIVEX_BACKEND_ANON_KEY for the program
    /// started next in this process.
    void pointProgramHere() const;

private:
    pid_t pid_ = -1;
    QString logPath_;
    bool ready_ = false;
    QString output_;
    QString baseUrl_;
    QString anonKey_;
    QString tlsUrl_;
    QString account_;
    QString password_;
};

} // namespace testsupport

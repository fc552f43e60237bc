#pragma once

// Which translation keys a piece of code looked up.

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Lang {

QString tr(const QString& language, const char* key);

/// While alive, collects the keys that Lang::tr looks up on the constructing
/// thread, so that the texts a widget tree was built from can later be told
/// apart from other keys that share their words. Recorders nest: every one
/// alive on the thread collects. Destroy in reverse order of construction.
class KeyRecorder {
public:
    KeyRecorder();
    ~KeyRecorder();
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    /// The keys looked up so far.
    const QSet<QByteArray>& keys() const { return m_keys; }

private:
    friend QString tr(const QString& language, const char* key);
    KeyRecorder* m_outer = nullptr;
    QSet<QByteArray> m_keys;
};

} // namespace Lang

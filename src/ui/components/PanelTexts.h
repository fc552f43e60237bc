#pragma once

// Keeping the texts of a widget tree in the interface language.
//
// The tool panels take their texts from the translation table as they are
// built. followLanguage makes a whole tree follow later language changes
// without code in each panel: every text that is, as shown, one key's
// translation in the language the tree shows becomes the same key's text in
// the new language. That covers the text, title, tooltip and placeholder of
// every widget and action, drop-down entries, tab texts and tooltips, and
// table header items; an upper-cased section header stays upper-cased, a
// header stacked one word a line stays stacked, and a marker in front of a
// text ("▸ ", "✦  ") stays in front of it.
//
// Other texts composed at run time (a number or a name filled into a
// translation, two translations joined) are no key's translation: a panel
// shows them with showComposed, which composes them again after a language
// change. What the user typed (line
// edits, spin boxes, text editors) and QML items (their texts are bindings)
// are never touched. When a text is the translation of several keys whose
// texts differ in the new language, the keys the tree was built from
// (`ownKeys`, see Lang::KeyRecorder) are asked first; among the keys left,
// the text most of them share wins, and among equals the one of the first
// key in byte order.
//
// Threading: main thread only.

#include <QByteArray>
#include <QSet>

#include <functional>

class QObject;
class QString;
class QWidget;

namespace paneltexts {

/// Makes `root` and everything under it, now and later, follow
/// SettingsStore::languageChanged, taking the current interface language
/// (Lang::currentLanguage) as the one the tree shows now. The connection ends
/// with `root`. Calling it again for the same root changes nothing.
void followLanguage(QWidget* root, const QSet<QByteArray>& ownKeys = {});

/// Replaces on `root` and everything under it each text shown in
/// `fromLanguage` with the text of the same key in `toLanguage` (both
/// normalised first). A drop-down sends no signal while its entries change.
/// Nothing when the languages are equal or `root` is null.
void retranslate(QWidget* root, const QString& fromLanguage, const QString& toLanguage,
                 const QSet<QByteArray>& ownKeys = {});

/// Sets the string property `property` of `target` to `compose()` now, and
/// again after every language change (SettingsStore::languageChanged), for a
/// text composed at run time that no key translates as a whole: a number, a
/// name or a count filled into a translation, translations joined. `compose`
/// runs in the language and with the decimal separator current at each call,
/// so it should read the values it shows from its captures, not from state
/// that moves on. A later call for the same target and property replaces the
/// earlier text; a text set on the property by other means since the last
/// composition is left as it is (and the composer stays idle until the next
/// showComposed). The composer ends with `target`. Nothing when `target` is
/// null or `compose` is empty. Main thread only.
void showComposed(QObject* target, std::function<QString()> compose, const char* property = "text");

} // namespace paneltexts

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
// translation, two translations joined) are no key's translation: they keep
// their words until their panel shows them again. What the user typed (line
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

} // namespace paneltexts

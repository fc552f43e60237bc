#pragma once

#include "tutorial/FaqSearchIndex.h"

#include <QString>

namespace ortivex::tutorial {

/// The rich-text form of a translated tutorial text, as the callout card, the
/// help-button hint and the FAQ answers show it: each {ui:key} placeholder
/// becomes the resolver's label for the key in bold (the key itself when the
/// resolver is empty or gives nothing; trailing ellipses dropped), "&" and
/// every "<" that does not open a b, i or br tag are escaped, text between
/// "**" pairs on one line becomes bold and newlines become <br>. Never fails;
/// callable from any thread.
QString formatTutorialText(const QString& text, const TutorialTextResolver& resolver);

} // namespace ortivex::tutorial

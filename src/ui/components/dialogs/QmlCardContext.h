#pragma once

class QObject;
class QQuickWidget;

namespace ortivex::ui {

/// The object the QML cards of the dialogs see as "_langBridge" (dark mode,
/// language, measurement unit, translations), and the registration of the QML
/// modules their imports need. The application's shell installs both when it
/// registers its QML singletons; without them the cards get a null bridge and
/// the theme and language modules stay as light, untranslated defaults.
/// Main thread only.
void installQmlCardBridge(QObject* bridge, void (*registerModules)());

/// The installed bridge, or null.
QObject* qmlCardBridge();

/// Prepares a QQuickWidget to host a dialog card: import path "qrc:/qml_ui",
/// context properties "backend" = `backend`, "_langBridge" = the installed
/// bridge and, with `withTranslations`, "translationsData" = the translation
/// table. Registers the bridge's QML modules first.
void prepareQmlCard(QQuickWidget* widget, QObject* backend, bool withTranslations);

/// Logs the errors of a card whose QML did not load (nothing when it loaded).
void reportQmlCardErrors(QQuickWidget* widget, const char* what);

} // namespace ortivex::ui

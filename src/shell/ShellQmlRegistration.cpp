#include "shell/ShellQmlRegistration.h"

#include "shell/QmlBridge.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqml.h>

void registerShellQmlSingletons()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // One bridge for every engine: the shell page's and each workspace window's
    // chrome (its copy of the settings dialog). An instance registration would
    // serve the first engine that asks and give the others null.
    QQmlEngine::setObjectOwnership(QmlBridge::instance(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonType<QmlBridge>(
        "OrtivexBridge", 1, 0, "QmlBridge", [](QQmlEngine*, QJSEngine*) -> QObject* { return QmlBridge::instance(); });
    // The dialogs' QML cards import the same modules and read the same bridge.
    ortivex::ui::installQmlCardBridge(QmlBridge::instance(), &registerShellQmlSingletons);
}

void registerPatientRegistrySingleton(QObject* registry)
{
    static QPointer<QObject> shared;
    static bool registered = false;
    if (!registry)
        return;
    // The newest registry serves the engines created from now on: a shell
    // window built after an earlier one was let go does not hand out the old one.
    shared = registry;
    QQmlEngine::setObjectOwnership(registry, QQmlEngine::CppOwnership);
    if (registered)
        return;
    registered = true;
    // Every engine gets the same registry: the shell page and each workspace window's
    // chrome (its patient bar). An instance registration would serve one engine only.
    qmlRegisterSingletonType<QObject>(
        "OrtivexBridge", 1, 0, "PatientRegistry", [](QQmlEngine*, QJSEngine*) -> QObject* { return shared; });
}

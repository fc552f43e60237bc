#include "shell/ShellQmlRegistration.h"

#include "shell/QmlBridge.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QtQml/qqml.h>

void registerShellQmlSingletons()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterSingletonInstance("OrtivexBridge", 1, 0, "QmlBridge", QmlBridge::instance());
    // The dialogs' QML cards import the same modules and read the same bridge.
    ortivex::ui::installQmlCardBridge(QmlBridge::instance(), &registerShellQmlSingletons);
}

void registerPatientRegistrySingleton(QObject* registry)
{
    static bool registered = false;
    if (!registry || registered)
        return;
    registered = true;
    qmlRegisterSingletonInstance("OrtivexBridge", 1, 0, "PatientRegistry", registry);
}

#include "shell/ShellQmlRegistration.h"

#include "shell/QmlBridge.h"

#include <QtQml/qqml.h>

void registerShellQmlSingletons()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterSingletonInstance("OrtivexBridge", 1, 0, "QmlBridge", QmlBridge::instance());
}

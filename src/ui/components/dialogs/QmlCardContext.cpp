#include "ui/components/dialogs/QmlCardContext.h"

#include "scene/Lang.h"

#include <QDebug>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>

namespace ortivex::ui {

namespace {
QPointer<QObject>& bridgeSlot()
{
    static QPointer<QObject> bridge;
    return bridge;
}
void (*&registerSlot())()
{
    static void (*registerModules)() = nullptr;
    return registerModules;
}
} // namespace

void installQmlCardBridge(QObject* bridge, void (*registerModules)())
{
    bridgeSlot() = bridge;
    registerSlot() = registerModules;
}

QObject* qmlCardBridge() { return bridgeSlot().data(); }

void prepareQmlCard(QQuickWidget* widget, QObject* backend, bool withTranslations)
{
    if (!widget)
        return;
    if (auto registerModules = registerSlot())
        registerModules();
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    widget->setClearColor(Qt::transparent);
    widget->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QQmlContext* context = widget->rootContext();
    context->setContextProperty(QStringLiteral("backend"), backend);
    if (withTranslations)
        context->setContextProperty(QStringLiteral("translationsData"), QVariant(Lang::translationsAsVariantMap()));
    context->setContextProperty(QStringLiteral("_langBridge"), qmlCardBridge());
}

void reportQmlCardErrors(QQuickWidget* widget, const char* what)
{
    if (!widget || widget->status() != QQuickWidget::Error)
        return;
    for (const QQmlError& error : widget->errors())
        qWarning().noquote() << QStringLiteral("[%1] QML card failed to load:").arg(QLatin1String(what))
                             << error.toString();
}

} // namespace ortivex::ui

/*
 * Builds a splash view, loads a QML screen into it and holds the caller in a local event loop
 * until the screen emits introFinished(). That signal reaches a slot which quits the loop, after
 * which the view is closed and both pointers are cleared. A failed load returns before the loop
 * starts and leaves the view to the destructor.
 */
#include "shell/QmlIntroWindow.h"

#include "scene/Lang.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace {

constexpr int kIntroWidth = 960;
constexpr int kIntroHeight = 600;

} // namespace

QmlIntroWindow::QmlIntroWindow(QObject* parent)
    : QmlIntroWindow(QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroScreen.qml")), parent)
{
}

QmlIntroWindow::QmlIntroWindow(QUrl screen, QObject* parent)
    : QObject(parent)
    , m_screen(std::move(screen))
{
}

QmlIntroWindow::~QmlIntroWindow()
{
    if (m_view)
        m_view->deleteLater();
}

void QmlIntroWindow::showIntro()
{
    m_view = new QQuickView;
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    m_view->setColor(Qt::transparent);
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    // Set before setSource(), as is the import path, because loading the screen resolves its
    // imports and evaluates its bindings.
    m_view->rootContext()->setContextProperty(QStringLiteral("introTagline"), Lang::tr("intro_tagline"));
    m_view->setSource(m_screen);
    if (m_view->status() == QQuickView::Error) {
        (void)m_view->errors(); // already reported by the engine
        return;
    }

    m_view->resize(kIntroWidth, kIntroHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        m_view->setPosition((area.width() - kIntroWidth) / 2, (area.height() - kIntroHeight) / 2);
    }

    QQuickItem* root = m_view->rootObject();
    if (!root)
        return;
    // introFinished() is declared in QML and has no C++ member pointer, so the connection is made
    // by name and checked only at run time.
    connect(root, SIGNAL(introFinished()), this, SLOT(onIntroFinished()));
    m_view->show();
    m_loop = new QEventLoop(this);
    m_loop->exec();

    m_view->close();
    m_view->deleteLater();
    m_view = nullptr;
    m_loop->deleteLater();
    m_loop = nullptr;
}

void QmlIntroWindow::onIntroFinished()
{
    if (m_loop)
        m_loop->quit();
}

/*
 * Puts a QML page in front of a Downloader and passes its news on as signals. The constructor
 * creates the downloader, hands it to the page as a context property, loads the page and then
 * connects the signals. finished() has two sources, the downloader's done() and the window being
 * hidden, so a receiver that hides the window on the first may get it again.
 */
#include "DownloadDialog.h"

#include "Downloader.h"
#include "UpdaterText.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>

DownloadDialog::DownloadDialog(const QString& version, const QString& downloadUrl, const QString& sha256,
    const QString& signature, QObject* parent)
    : QObject(parent)
    , m_view(new QQuickView())
    , m_downloader(new Downloader(version, downloadUrl, sha256, signature, this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_downloader, QQmlEngine::CppOwnership);
    // Both names must exist before setSource() loads the page, whose bindings look them up at
    // once.
    m_view->rootContext()->setContextProperty(QStringLiteral("downloader"), m_downloader);
    m_view->rootContext()->setContextProperty(QStringLiteral("upd"), updQmlTexts());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/download.qml")));
    if (m_view->status() == QQuickView::Error || m_view->status() == QQuickView::Null) {
        for (const QQmlError& error : m_view->errors())
            qWarning().noquote() << "[DownloadDialog] QML error:" << error.toString();
        qWarning().noquote() << "[DownloadDialog] Source URL:" << m_view->source().toString();
    }
    m_view->setTitle(updTr("upd_window_title"));
    const QSize size(460, 300);
    m_view->resize(size);
    m_view->setMinimumSize(size);
    m_view->setMaximumSize(size);

    connect(m_downloader, &Downloader::done, this, &DownloadDialog::finished);
    connect(m_view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (m_view && !visible)
            Q_EMIT finished();
    });
    connect(m_downloader, &Downloader::progressChanged, this,
        [this] { Q_EMIT progressChanged(m_downloader->progress(), m_downloader->status()); });
    // Reads hasError() and status() at this moment, so the downloader has to set both before it
    // sets its finished flag.
    connect(m_downloader, &Downloader::isFinishedChanged, this, [this] {
        if (!m_downloader->isFinished())
            return;
        if (m_downloader->hasError())
            Q_EMIT downloadFailed(m_downloader->status());
        else
            Q_EMIT downloadComplete();
    });
}

DownloadDialog::~DownloadDialog()
{
    // The view has no parent and is deleted by hand. The downloader, a child of this object, goes
    // later in ~QObject, so the page never outlives what it shows.
    QQuickView* view = m_view;
    m_view = nullptr; // the visibility change of the closing window is not a user's close
    delete view;
}

void DownloadDialog::show()
{
    m_view->show();
}

void DownloadDialog::raise()
{
    m_view->raise();
}

void DownloadDialog::activate()
{
    m_view->requestActivate();
}

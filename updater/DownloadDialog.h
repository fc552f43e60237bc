#pragma once

// The interactive updater's window: a fixed 460 × 300 Qt Quick page
// (qrc:/qml/download.qml) that shows the Downloader it owns, with the phase
// steps, the progress bar, the status line and the Cancel/Close and open
// buttons. Turns the downloader's state changes into four signals for the
// entry's tray notices and its end of process. Main thread only.

#include <QObject>
#include <QString>

class Downloader;
class QQuickView;

class DownloadDialog : public QObject {
    Q_OBJECT

public:
    /// Builds the window; the downloader starts at once. A page that fails to
    /// load is logged as warnings and the window stays empty.
    DownloadDialog(const QString& version, const QString& downloadUrl, const QString& sha256,
        const QString& signature, QObject* parent = nullptr);
    ~DownloadDialog() override;

    void show();
    void raise();
    void activate();

    Downloader* downloader() const { return m_downloader; }
    QQuickView* view() const { return m_view; }

Q_SIGNALS:
    void finished();
    void progressChanged(int percent, const QString& status);
    void downloadComplete();
    void downloadFailed(const QString& error);

private:
    QQuickView* m_view;
    Downloader* m_downloader;
};

/*
 * Starts the Qt application, asks once for the newest release and acts on the answer with a
 * headless download, a download window with tray notices, a message box or a plain exit.
 * runUpdater fills a RunContext, gives it to the checker's callback and enters the event loop;
 * there onChecked picks the course, and signals of the downloader or the window carry it on. The
 * ways out meet in quitApplication, which makes exec() return to runUpdater for the last cleanup.
 */
#include "UpdaterEntry.h"

#include "DownloadDialog.h"
#include "Downloader.h"
#include "InstallLocation.h"
#include "UpdateChecker.h"
#include "UpdaterPlatform.h"
#include "UpdaterText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Copied by value into the check's callback, so it must be complete before check() is called. The
// pointers stay usable because the application and its child timer outlive the event loop.
struct RunContext {
    QApplication* application = nullptr;
    QTimer* watchdog = nullptr;
    bool trayAvailable = false;
    bool automatic = false;
    bool force = false;
};

/// The force-mode report; it has no parent, so the entry deletes it.
QPointer<QMessageBox>& reportBox()
{
    // A QPointer turns null when the box is destroyed elsewhere, so the delete at the end of
    // runUpdater then does nothing.
    static QPointer<QMessageBox> box;
    return box;
}

void quitApplication()
{
    QCoreApplication::quit();
}

void runHeadless(const RunContext& run, const UpdateInfo& info)
{
    // onChecked has stopped the 60-second watchdog by now; this timer takes over and ends a stuck
    // download after 3,600,000 ms, one hour.
    auto* limit = new QTimer(run.application);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, run.application, quitApplication);
    limit->start(3600000);

    auto* downloader
        = new Downloader(info.version, info.downloadUrl, info.sha256, info.signature, run.application);
    downloader->autoMode = true;
    QObject::connect(downloader, &Downloader::done, run.application, quitApplication);
    // A finish without an error does not quit here; that case waits for done().
    QObject::connect(downloader, &Downloader::isFinishedChanged, run.application, [downloader] {
        if (downloader->isFinished() && downloader->hasError())
            quitApplication();
    });
    // The downloader may have failed before the connections above existed, and its signal then
    // reached nobody. Asking its state once more keeps the process from idling until the hour is
    // over.
    if (downloader->isFinished() && downloader->hasError())
        QTimer::singleShot(0, run.application, quitApplication);
}

void connectTray(QSystemTrayIcon* tray, DownloadDialog* dialog, const QString& version)
{
    // The tray is the context object, so these connections end with it. The two-argument arg()
    // fills both places in one pass: a "%1" inside the status text stays as it is.
    QObject::connect(
        dialog, &DownloadDialog::progressChanged, tray, [tray](int percent, const QString& status) {
            tray->setToolTip(updTr("upd_tray_downloading").arg(QString::number(percent), status));
        });
    QObject::connect(dialog, &DownloadDialog::downloadComplete, tray, [tray, version] {
        tray->setToolTip(updTr("upd_tray_install_done"));
        tray->showMessage(updTr("upd_tray_updated_title"), updTr("upd_tray_updated_body").arg(version),
            QSystemTrayIcon::Information, 10000);
    });
    QObject::connect(dialog, &DownloadDialog::downloadFailed, tray, [tray](const QString& error) {
        tray->setToolTip(updTr("upd_tray_download_failed"));
        tray->showMessage(updTr("upd_tray_error_title"), error, QSystemTrayIcon::Critical, 10000);
    });
}

void runInteractive(const RunContext& run, const UpdateInfo& info)
{
    QSystemTrayIcon* tray = nullptr;
    // Without a tray the pointer stays null and the download window alone reports progress and
    // failure.
    if (run.trayAvailable) {
        const QString iconFile = trayIconFile(QCoreApplication::applicationDirPath());
        const QIcon icon
            = iconFile.isEmpty() ? QApplication::style()->standardIcon(QStyle::SP_ArrowUp) : QIcon(iconFile);
        tray = new QSystemTrayIcon(icon, run.application);
        tray->setToolTip(updTr("upd_tray_version_available").arg(info.version));
        // The icon has to be visible before showMessage(), which shows nothing for a hidden one.
        tray->setVisible(true);
        tray->showMessage(updTr(info.mandatory ? "upd_tray_title_mandatory" : "upd_tray_title_available"),
            updTr(info.mandatory ? "upd_tray_body_mandatory" : "upd_tray_body_ready").arg(info.version),
            QSystemTrayIcon::Information, 20000);
    }
    auto* dialog
        = new DownloadDialog(info.version, info.downloadUrl, info.sha256, info.signature, run.application);
    if (tray)
        connectTray(tray, dialog, info.version);
    QObject::connect(dialog, &DownloadDialog::downloadComplete, run.application,
        [] { updater::recordTestPhase(QStringLiteral("complete")); });
    // A failure leaves the window open with its message until the user closes it; only the tests'
    // setting closes the updater by itself, after half a second.
    QObject::connect(dialog, &DownloadDialog::downloadFailed, run.application, [](const QString& error) {
        updater::recordTestPhase(QStringLiteral("failed ") + error);
        if (updater::closesAfterFailureForTests())
            QTimer::singleShot(500, quitApplication);
    });
    QObject::connect(dialog, &DownloadDialog::finished, run.application, quitApplication);
    // Success ends the process after four seconds, which leaves the window and the tray notice up
    // for that time. Closing the window earlier quits at once through finished().
    QObject::connect(dialog, &DownloadDialog::downloadComplete, run.application,
        [app = run.application] { QTimer::singleShot(4000, Qt::CoarseTimer, app, quitApplication); });
    dialog->show();
    dialog->raise();
    dialog->activate();
}

void onChecked(const RunContext& run, bool available, const UpdateInfo& info)
{
    updater::recordTestPhase(
        available ? QStringLiteral("available ") + info.version : QStringLiteral("none"));
    if (!available) {
        // Only --force or --repair without --auto explains why nothing is installed; "--force
        // --auto" ends as silently as a plain run.
        if (run.automatic || !run.force) {
            quitApplication();
            return;
        }
        // The watchdog keeps running: left open, the box goes with the process.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Ortivex"),
            info.message.isEmpty() ? updTr("upd_no_update_or_pkg") : info.message, QMessageBox::Ok);
        reportBox() = box;
        QObject::connect(box, &QMessageBox::finished, run.application, quitApplication);
        // open() returns at once, unlike exec(), so no second event loop runs inside the checker's
        // callback.
        box->open();
        return;
    }
    // The watchdog limits the query alone; left running, it would cut off a download that takes
    // longer than a minute.
    run.watchdog->stop();
    if (run.automatic)
        runHeadless(run, info);
    else
        runInteractive(run, info);
}

} // namespace

QString updaterUsageText()
{
    return QStringLiteral(
        "OrtivexUpdater [--force|--repair] [--auto] [--current X.Y.Z] [--install-dir DIR] [--pid PID]\n"
        "\n"
        "  Ana uygulama acilmasa bile bu ikiliyi calistirabilirsiniz.\n"
        "  --force / --repair  En son yayinlanan paketi indirip kurar (kirik kurulum).\n"
        "  --auto              Arka plan; uygulama aciksa kurulumu erteler.\n"
        "  --current VER       Kurulu surum (yoksa Info.plist / registry).\n"
        "  --install-dir DIR   Kurulum yeri (Mac: Ortivex.app, Windows: exe klasoru).\n"
        "  --pid PID           Kapatilacak calisan uygulamanin surec numarasi.\n"
        "\n"
        "Mac:\n"
        "  /Applications/Ortivex.app/Contents/MacOS/OrtivexUpdater --force\n"
        "Windows:\n"
        "  OrtivexUpdateCheck.exe --force\n");
}

QString trayIconFile(const QString& appDir)
{
    for (const char* suffix : {"/../Resources/logo.png", "/../Resources/Ortivex.icns",
             "/../Resources/AppIcon.icns", "/Ortivex.app/Contents/Resources/logo.png",
             "/Ortivex.app/Contents/Resources/Ortivex.icns", "/logo.png", "/../logo.png"}) {
        // cleanPath works on the text only: "/Applications/Ortivex.app/Contents/MacOS" with the
        // first suffix becomes "/Applications/Ortivex.app/Contents/Resources/logo.png".
        const QString path = QDir::cleanPath(appDir + QLatin1String(suffix));
        if (!QFileInfo::exists(path))
            continue;
        const QIcon icon(path); // an icon from a file is never null: ask whether it has an image
        // An existing file that Qt has no image reader for reports no sizes, so the search goes on
        // to the next candidate.
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return path;
    }
    return {};
}

int runUpdater(int argc, char** argv)
{
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        // Qt reads this variable while the application object is built, so it has to be set
        // earlier. It keeps a background run on macOS from turning into a foreground application.
        if (std::strcmp(argv[i], "--auto") == 0)
            qputenv("QT_MAC_DISABLE_FOREGROUND_APPLICATION_TRANSFORM", "1");
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    }
    // Before the application object: the usage text needs no display, and a
    // technician asking for it on a machine without one still gets it.
    if (help) {
        std::fputs(updaterUsageText().toUtf8().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }

    QApplication application(argc, argv);
    // Quitting is left to the explicit connections; otherwise closing the last window could end
    // the event loop on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("OrtivexUpdater"));
    QCoreApplication::setOrganizationName(QStringLiteral("OrtivexLabs"));

    RunContext run;
    run.application = &application;
    run.automatic = hasOption(QStringLiteral("--auto"));
    run.force = hasOption(QStringLiteral("--force")) || hasOption(QStringLiteral("--repair"));
    run.trayAvailable = !run.automatic && QSystemTrayIcon::isSystemTrayAvailable();

    // Started before the query, so a server that never answers ends the run after 60 seconds,
    // still with status 0.
    run.watchdog = new QTimer(&application);
    run.watchdog->setSingleShot(true);
    QObject::connect(run.watchdog, &QTimer::timeout, &application, quitApplication);
    run.watchdog->start(60000);

    auto* checker = new UpdateChecker(&application);
    // The answer must come from the event loop, as check() promises: a quit() before exec() would
    // have no effect and the process would stay.
    checker->check([run](bool available, const UpdateInfo& info) { onChecked(run, available, info); });

    application.exec();
    // Parentless: the message box goes before the application does. The
    // downloader, a child of the application or of the window, stops and
    // waits for its install task when it goes (~Downloader).
    delete reportBox().data();
    return 0;
}

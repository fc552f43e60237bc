#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "ortivex/Version.h"

// Interim entry point: opens the main window until the application manager
// takes over start-up.
int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("OrtivexLabs"));
    QApplication::setApplicationName(QStringLiteral("Ortivex"));
    QApplication::setApplicationVersion(QStringLiteral(ORTIVEX_VERSION_STRING));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ortivex %1").arg(QStringLiteral(ORTIVEX_VERSION_STRING)));
    auto* label = new QLabel(QStringLiteral("Ortivex %1").arg(QStringLiteral(ORTIVEX_VERSION_STRING)), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    QApplication::exec();
    return 0;
}

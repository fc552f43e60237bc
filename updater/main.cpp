#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "ortivex/Version.h"

// Command line of the updater. Release lookup, download and installation are
// not part of this build yet: the program says so and exits with status 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OrtivexUpdater"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORTIVEX_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ortivex updater"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("force"), QStringLiteral("Install the latest release even when it is not newer.")});
    parser.addOption({QStringLiteral("repair"), QStringLiteral("Reinstall the current release.")});
    parser.addOption({QStringLiteral("auto"), QStringLiteral("Run without asking (scheduled check).")});
    parser.addOption({QStringLiteral("current"), QStringLiteral("Installed version X.Y.Z."), QStringLiteral("version")});
    parser.addOption({QStringLiteral("install-dir"), QStringLiteral("Folder of the installed program."), QStringLiteral("dir")});
    parser.process(app);

    std::fprintf(stderr, "OrtivexUpdater %s: updating is not available in this build.\n", ORTIVEX_VERSION_STRING);
    return 1;
}

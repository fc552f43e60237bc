#include "app/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

// Benchmarks run without a display: a GUI application on the offscreen
// platform (unless another one is asked for) serves Qt containers, settings,
// the thread pool and text painted into images. Large blocks are mapped as
// the program maps them, so a kernel's page faults here are the program's.
int main(int argc, char** argv)
{
    application::keepLargeBuffersInTheirOwnMappings();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

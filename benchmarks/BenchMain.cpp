#include <benchmark/benchmark.h>

#include <QGuiApplication>

// Benchmarks run without a display: a GUI application on the offscreen
// platform (unless another one is asked for) serves Qt containers, settings,
// the thread pool and text painted into images.
int main(int argc, char** argv)
{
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>

// Benchmarks run without a display; a core application is enough for Qt containers,
// settings and the thread pool.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

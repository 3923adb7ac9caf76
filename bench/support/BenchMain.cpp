// main() of vt_bench: Qt's application object lives around the whole run, and the
// benchmarks' databases are closed (and PostgreSQL schemas dropped) before it goes.
#include "BenchDb.h"
#include <QGuiApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A GUI application (offscreen unless told otherwise) so that label sheets can be drawn.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vt::bench::runTeardown();
    return 0;
}

// main() of vt_bench: Qt's application object lives around the whole run, and the
// benchmarks' databases are closed (and PostgreSQL schemas dropped) before it goes.
// Every group "G" may hold a bare baseline "G/bare" (the same work as plain SQL, registered
// first); each later benchmark of the group gets the counters x_bare and x_bare_cpu, its
// real and processor time over the baseline's from the same run.
#include "BenchDb.h"
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the figures usually go to a file or a note.
    explicit RatioReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &reports) override
    {
        std::vector<Run> out = reports;
        for (Run &r : out) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.benchmark_name();
            const double scale = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const Times t{r.GetAdjustedRealTime() * scale, r.GetAdjustedCPUTime() * scale};
            const auto bare = name.find("/bare");
            if (bare != std::string::npos) {
                m_bare[name.substr(0, bare + 1)] = t;
                continue;
            }
            // The longest group that is a prefix of the name.
            const std::pair<const std::string, Times> *best = nullptr;
            for (const auto &entry : m_bare)
                if (name.compare(0, entry.first.size(), entry.first) == 0 &&
                    (!best || entry.first.size() > best->first.size()))
                    best = &entry;
            if (best && best->second.real > 0)
                r.counters["x_bare"] = benchmark::Counter(t.real / best->second.real);
            // On a shared machine the processor time is the steadier figure for work
            // that does not wait for the disk.
            if (best && best->second.cpu > 0)
                r.counters["x_bare_cpu"] = benchmark::Counter(t.cpu / best->second.cpu);
        }
        ConsoleReporter::ReportRuns(out);
    }

private:
    struct Times {
        double real = 0, cpu = 0;   // ns per iteration
    };
    std::map<std::string, Times> m_bare;   // group with its trailing "/"
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A GUI application (offscreen unless told otherwise) so that label sheets can be drawn.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RatioReporter reporter(isatty(fileno(stdout)) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    vt::bench::runTeardown();
    return 0;
}

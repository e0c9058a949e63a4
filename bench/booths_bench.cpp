// Results and voted_yet on a booth of 1,000,000 votes, against `wc -l` on
// the same file: both should cost about one sequential read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/boothfiles.h"
#include "door/orb.h"
#include "support/scratch.h"

namespace {

constexpr const char* votes_file = "Bigbooth.vtd";
constexpr int vote_count = 1'000'000;

void write_votes() {
    std::FILE* out = std::fopen(votes_file, "wb");
    if (out == nullptr) std::exit(1);
    for (int voter = 0; voter < vote_count; ++voter) {
        std::fprintf(out, "%dCaller number %d\r\n", voter % 20 + 1, voter);
    }
    std::fclose(out);
}

void BM_Tally(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(booths::tally_votes(votes_file).total);
}

void BM_VotedYetAbsent(benchmark::State& state) {
    std::snprintf(OrbUserName, sizeof OrbUserName, "%s", "Nobody Here");
    for (auto _ : state) benchmark::DoNotOptimize(booths::has_voted(votes_file));
}

void BM_WcLines(benchmark::State& state) {
    const std::string command = std::string("wc -l ") + votes_file + " >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("wc failed");
    }
}

BENCHMARK(BM_Tally)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VotedYetAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    const testing_support::ScratchDirectory scratch;
    if (scratch.path().empty()) return 1;
    const testing_support::WorkingDirectory in_scratch(scratch.path());
    write_votes();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double wc = reporter.times["BM_WcLines"];
    if (wc > 0) {
        std::printf("tally / wc -l:     %.2f\n", reporter.times["BM_Tally"] / wc);
        std::printf("voted_yet / wc -l: %.2f\n", reporter.times["BM_VotedYetAbsent"] / wc);
    }
    benchmark::Shutdown();
    return 0;
}

#pragma once
// What every speed benchmark prints: the door's figure and its anchor's,
// both measured in the same run, each as best and median of the rounds,
// and the ratio of the two.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double best(bool lower_is_better) const {
        if (values.empty()) return 0;
        return lower_is_better ? *std::min_element(values.begin(), values.end())
                               : *std::max_element(values.begin(), values.end());
    }
    double median() const {
        if (values.empty()) return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// lower_is_better: times and costs (the ratio is door / anchor); otherwise
// rates (the ratio is door / anchor as well, so above 1 is faster).
inline void report(const char* figure, const char* unit, const Samples& door,
                   const char* anchor_name, const Samples& anchor, bool lower_is_better) {
    const double door_best = door.best(lower_is_better);
    const double anchor_best = anchor.best(lower_is_better);
    const double door_median = door.median();
    const double anchor_median = anchor.median();
    auto ratio = [](double a, double b) { return b != 0 ? a / b : 0.0; };
    std::printf("%s (%zu rounds)\n", figure, door.values.size());
    std::printf("  door:   best %10.3f %s   median %10.3f %s\n", door_best, unit, door_median,
                unit);
    std::printf("  anchor: best %10.3f %s   median %10.3f %s   (%s)\n", anchor_best, unit,
                anchor_median, unit, anchor_name);
    std::printf("  ratio door/anchor: best %.3f   median %.3f\n", ratio(door_best, anchor_best),
                ratio(door_median, anchor_median));
    std::fflush(stdout);
}

} // namespace bench

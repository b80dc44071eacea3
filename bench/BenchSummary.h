#pragma once
// A console reporter that also keeps the median time of each benchmark (in
// the benchmark's own unit), so a program can print its ratios at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                Median[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // "BM_Name" or "BM_Name/arg"; 0 when it did not run.
    double Time(const std::string& name) const
    {
        const auto it = Median.find(name);
        return it == Median.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> Median;
};

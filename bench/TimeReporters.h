#pragma once

// Console reporters that also keep each run's time per iteration by name, so that a benchmark can
// print its ratios to a baseline after the run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::bench {

// CPU time, the mean when the run is repeated.
class CpuTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = keyOf(run.run_name.function_name, run.run_name.args);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
            {
                times[name] = run.GetAdjustedCPUTime();
                averaged[name] = true;
            }
            else if (run.run_type == Run::RT_Iteration && !averaged[name])
                times[name] = run.GetAdjustedCPUTime();
        }
    }

    // The benchmark's CPU time for those arguments ("name:value/..."), 0 when it did not run.
    double time(const std::string& function, const std::string& args = {}) const
    {
        const auto found = times.find(keyOf(function, args));
        return found == times.end() ? 0.0 : found->second;
    }

private:
    static std::string keyOf(const std::string& function, const std::string& args)
    {
        return args.empty() ? function : function + "/" + args;
    }

    std::map<std::string, double> times;
    std::map<std::string, bool> averaged;
};

// Real time in milliseconds, by the run's whole name ("Name/arg/real_time").
class RealTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0)
                times[run.benchmark_name()] = run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
    }

    // 0 when the run did not take place.
    double milliseconds(const std::string& name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> times;
};

} // namespace velmora::bench

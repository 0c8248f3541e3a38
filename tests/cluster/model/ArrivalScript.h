#pragma once

// Runs the golden arrival script (make_arrival_golden.py) on arrival lists a test writes out: per
// point a line "point", then one line per arrival with its band gains and then its band delays.
// "--sum" answers each point's band powers, "--bound" the term A of the single-precision
// summation bound; either way one row per point and one value per band.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::test {

inline std::vector<std::vector<double>> runArrivalScript(const std::string& mode, const std::string& name,
                                                         const std::function<void(std::ostream&)>& writeArrivals)
{
    const std::string stem = ::testing::TempDir() + name + "_" + std::to_string(::getpid());
    {
        std::ofstream in(stem + ".in");
        in.precision(17);
        writeArrivals(in);
    }
    const std::string command = "python3 " VELMORA_SOURCE_DIR "/tests/cluster/model/make_arrival_golden.py " + mode
                                + " " + stem + ".in " + stem + ".out";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::vector<double>> rows;
    std::ifstream out(stem + ".out");
    for (std::string line; std::getline(out, line);)
    {
        std::istringstream values(line);
        rows.emplace_back();
        for (double v; values >> v;)
            rows.back().push_back(v);
    }
    std::remove((stem + ".in").c_str());
    std::remove((stem + ".out").c_str());
    return rows;
}

// Writes an engine's arrival lists (pairs of a point and its arrivals, each with band gains and
// band times) in the script's input form.
template <typename PointArrivals>
void writeArrivalLists(std::ostream& in, const PointArrivals& points)
{
    for (const auto& [id, arrivals] : points)
    {
        in << "point\n";
        for (const auto& a : arrivals)
        {
            for (const double g : a.gains)
                in << g << ' ';
            for (const double t : a.times)
                in << t << ' ';
            in << '\n';
        }
    }
}

} // namespace velmora::test

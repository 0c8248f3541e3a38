#pragma once

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The vectors of tests/acoustics/reference/vectors.txt (made by make_vectors.py from the
// defining formulas): "num <name> <double>..." and "txt <name> <text>|<text>...".
class ReferenceVectors
{
public:
    static const ReferenceVectors& instance()
    {
        static const ReferenceVectors vectors(std::string(VELMORA_SOURCE_DIR)
                                              + "/tests/acoustics/reference/vectors.txt");
        return vectors;
    }

    bool loaded() const { return !numbers.empty(); }

    // Empty (and a test failure in the caller's comparison) when the name is unknown.
    const std::vector<double>& num(const std::string& name) const
    {
        static const std::vector<double> none;
        const auto it = numbers.find(name);
        return it == numbers.end() ? none : it->second;
    }

    const std::vector<std::string>& txt(const std::string& name) const
    {
        static const std::vector<std::string> none;
        const auto it = texts.find(name);
        return it == texts.end() ? none : it->second;
    }

    bool has(const std::string& name) const { return numbers.count(name) || texts.count(name); }

private:
    explicit ReferenceVectors(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string kind, name;
            fields >> kind >> name;
            if (kind == "num")
            {
                std::vector<double>& values = numbers[name];
                std::string token;
                while (fields >> token)
                    values.push_back(std::strtod(token.c_str(), nullptr));
            }
            else if (kind == "txt")
            {
                std::string rest;
                std::getline(fields, rest);
                if (!rest.empty() && rest[0] == ' ')
                    rest.erase(0, 1);
                std::vector<std::string>& values = texts[name];
                std::size_t start = 0;
                for (std::size_t bar; (bar = rest.find('|', start)) != std::string::npos;
                     start = bar + 1)
                    values.push_back(rest.substr(start, bar - start));
                values.push_back(rest.substr(start));
            }
        }
    }

    std::map<std::string, std::vector<double>> numbers;
    std::map<std::string, std::vector<std::string>> texts;
};

// Bit for bit, but any NaN matches any NaN; the signs of zeros must agree.
inline bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Index of the first element that differs (or the shorter length), -1 when all agree.
inline long firstDifference(const std::vector<double>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size())
        return static_cast<long>(std::min(actual.size(), expected.size()));
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!sameDouble(actual[i], expected[i]))
            return static_cast<long>(i);
    return -1;
}

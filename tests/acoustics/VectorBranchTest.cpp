#include "acoustics/ArrivalRows.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/VectorBranch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ac = velmora::acoustics;
using ac::VectorBranch;

namespace {

constexpr std::size_t bands = ac::ArrivalRows::bands;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double smallestSubnormal = 4.9406564584124654e-324;

// Takes the branch for the life of the object, then gives the choice back to the processor.
class ForcedBranch
{
public:
    explicit ForcedBranch(VectorBranch::Choice choice) : taken(VectorBranch::force(choice)) {}
    ~ForcedBranch() { VectorBranch::force(VectorBranch::Choice::Automatic); }
    ForcedBranch(const ForcedBranch&) = delete;
    ForcedBranch& operator=(const ForcedBranch&) = delete;

    const bool taken;
};

// One row; each list is repeated over the 28 bands, so that every value meets every lane.
struct RowSpec
{
    std::vector<double> magnitudes;
    std::vector<double> periods;
    std::vector<double> phases;
    std::uint32_t mask = 0xFFFFFFFFu;

    double at(const std::vector<double>& values, std::size_t k) const { return values[k % values.size()]; }
};

struct BranchCase
{
    std::string name;
    std::vector<RowSpec> rows;
};

// 0.125 + 0.25 k periods: a hundred times each is an exact half (12.5, 37.5, ...), up to beyond
// the coherence limit.
std::vector<double> halfHundredths()
{
    std::vector<double> periods;
    for (std::size_t k = 0; k < bands; ++k)
        periods.push_back(0.125 + 0.25 * static_cast<double>(k));
    return periods;
}

const std::vector<BranchCase>& branchCases()
{
    static const std::vector<BranchCase> cases{
        { "OffsetsAtExactHalfHundredths",
          { { { 1.0, 0.5 }, halfHundredths(), { 0.3, -1.2, 2.0 } },
            { { 2.0 }, { 0.0 }, { 0.0 } },
            { { 0.75, 1.5, 0.25 }, { 1.0, 2.5, -0.375 }, { -0.7 } } } },
        { "OffsetsAtAndBeyondTheCoherenceLimit",
          { { { 1.0 }, { 5.50, 5.51, 6.0, 1e300, 5.505, 5.515, -5.50, -1e300, 5.5089 }, { 0.1, 0.9 } },
            { { 1.25 }, { 0.0 }, { 0.4 } },
            { { 0.5 }, { 0.005, -6.0, 11.0, 1e300 }, { 1.1 } } } },
        { "NaNAndInfiniteDelays",
          { { { 1.0 }, { nan, inf, -inf, 0.5 }, { 0.2 } },
            { { 0.8 }, { 0.0, inf, -inf, nan, -inf }, { -0.3 } },
            { { 1.5 }, { 0.25, -inf }, { 0.0 } } } },
        { "ZeroAndSubnormalMagnitudes",
          { { { 0.0, smallestSubnormal, 1e-310, 1e-160, -0.0 }, { 0.01, 0.02, 0.125 }, { 0.5 } },
            { { 1.0, 1e-160, 2.2250738585072014e-308, 0.0 }, { 0.0, 0.3 }, { -0.5 } },
            { { 1e-170, 3.0 }, { 0.045 }, { 0.0 } } } },
        { "MasksThatDoNotOverlap",
          { { { 1.0 }, { 0.1, 0.2 }, { 0.0 }, 0x0000FFFFu },
            { { 2.0 }, { 0.3 }, { 1.0 }, 0x0FFF0000u },
            { { 0.5 }, { 0.05 }, { -1.0 }, 0x00000001u } } },
    };
    return cases;
}

// The same bits; NaN matches any NaN, since the arithmetic leaves a NaN's sign and payload open.
bool sameBits(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The case's rows as given: the first row in one block, the others in a second, all at point 0.
std::vector<ac::ArrivalRows> givenRows(const BranchCase& c)
{
    std::vector<ac::ArrivalRows> blocks(2);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
    {
        const RowSpec& spec = c.rows[r];
        double m[bands];
        double p[bands];
        double phi[bands];
        for (std::size_t k = 0; k < bands; ++k)
        {
            m[k] = spec.at(spec.magnitudes, k);
            p[k] = spec.at(spec.periods, k);
            phi[k] = spec.at(spec.phases, k);
        }
        blocks[r == 0 ? 0 : 1].add(0, m, p, phi, spec.mask);
    }
    for (auto& block : blocks)
        block.index(1);
    return blocks;
}

// The case's rows made from responses, whose minimum-phase delays the branch computes: the
// magnitudes as band gains, the periods as band delays in milliseconds.
ac::ArrivalRows rowsFromResponses(const BranchCase& c)
{
    ac::ArrivalRows block;
    for (const RowSpec& spec : c.rows)
    {
        ac::CepstralBasis response(ac::CepstralBasis::magnitude, ac::CepstralBasis::delay);
        for (std::size_t k = 0; k < bands; ++k)
        {
            response.getGains()[k] = spec.at(spec.magnitudes, k);
            response.getTimes()[k] = 0.001 * spec.at(spec.periods, k);
        }
        response.setMask(ac::FrequencyMask(spec.mask));
        EXPECT_TRUE(block.add(0, response));
    }
    block.index(1);
    return block;
}

std::vector<double> sumOf(const std::vector<const ac::ArrivalRows*>& blocks)
{
    std::vector<double> total(bands);
    ac::ArrivalsSumCrossPower::sumRows(blocks, 0, total.data());
    return total;
}

// What one branch makes of a case: the sum of the given rows, the rows made from responses (per
// row: periods, cosines, sines) and their sum.
struct BranchOutput
{
    std::vector<double> givenSum;
    std::vector<double> madeRows;
    std::vector<double> madeSum;
};

BranchOutput run(const BranchCase& c, VectorBranch::Choice choice)
{
    const ForcedBranch forced(choice);
    EXPECT_TRUE(forced.taken);
    EXPECT_EQ(VectorBranch::wide(), choice == VectorBranch::Choice::Wide);
    BranchOutput out;
    const std::vector<ac::ArrivalRows> given = givenRows(c);
    out.givenSum = sumOf({ &given[0], &given[1] });
    const ac::ArrivalRows made = rowsFromResponses(c);
    for (std::size_t i = made.first(0); i < made.last(0); ++i)
    {
        const std::size_t r = made.row(i);
        for (const double* values : { made.periods(r), made.cosines(r), made.sines(r) })
            out.madeRows.insert(out.madeRows.end(), values, values + bands);
    }
    out.madeSum = sumOf({ &made });
    return out;
}

void expectSameBits(const std::vector<double>& plain, const std::vector<double>& wide, const std::string& what)
{
    ASSERT_EQ(plain.size(), wide.size()) << what;
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(sameBits(plain[i], wide[i]))
            << what << " [" << i << "] (band " << i % bands << "): plain " << plain[i] << ", wide " << wide[i];
}

class VectorBranchTable : public ::testing::TestWithParam<BranchCase>
{
};

// The plain and the wide branch of the pair terms and of the minimum-phase delays give the same
// figures to the bit on the same rows, whichever branch this processor would choose.
TEST_P(VectorBranchTable, PlainAndWideBranchAgreeToTheBit)
{
    if (!VectorBranch::wideAvailable())
        GTEST_SKIP() << "this processor has no wide branch to compare with";
    ASSERT_TRUE(ac::ArrivalsSumCrossPower::rowsApply());
    const BranchCase& c = GetParam();
    const BranchOutput plain = run(c, VectorBranch::Choice::Plain);
    const BranchOutput wide = run(c, VectorBranch::Choice::Wide);
    expectSameBits(plain.givenSum, wide.givenSum, "pair sum of the given rows");
    expectSameBits(plain.madeRows, wide.madeRows, "rows made from responses (periods, cosines, sines)");
    expectSameBits(plain.madeSum, wide.madeSum, "pair sum of the rows made from responses");
}

INSTANTIATE_TEST_SUITE_P(Rows, VectorBranchTable, ::testing::ValuesIn(branchCases()),
                         [](const ::testing::TestParamInfo<BranchCase>& info) { return info.param.name; });

TEST(VectorBranch, ForcingPlainTakesEverywhereAndAutomaticRestoresTheProcessorsChoice)
{
    {
        const ForcedBranch forced(VectorBranch::Choice::Plain);
        EXPECT_TRUE(forced.taken);
        EXPECT_FALSE(VectorBranch::wide());
    }
    EXPECT_EQ(VectorBranch::wide(), VectorBranch::wideAvailable());
    const ForcedBranch wide(VectorBranch::Choice::Wide);
    EXPECT_EQ(wide.taken, VectorBranch::wideAvailable()) << "wide is refused where the processor lacks it";
    EXPECT_EQ(VectorBranch::wide(), VectorBranch::wideAvailable());
}

} // namespace

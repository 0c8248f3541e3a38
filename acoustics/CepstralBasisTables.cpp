/*
 * Builds, once per program, the third-octave tables that CepstralBasis reads. The large
 * bin-by-band tables are stored as runs of values, and load expands them into dense row-major
 * blocks; the short per-band vectors are copied as they are. bandTables owns the single copy, the
 * named global references alias its members, and AmatThird and TmatThird build row-by-row matrix
 * views of the analysis and time tables on their first call.
 */
#include "acoustics/CepstralBasisTables.h"

#include <algorithm>
#include <iterator>

#include "acoustics/tables/CepstralBasisTablesData.inc"

namespace velmora::acoustics {

namespace {

using tabledata::Run;
namespace data = tabledata;

// N comes from the array type, so the block always holds exactly the table's length.
template <std::size_t N>
MemoryBlock<double> blockOf(const double (&values)[N])
{
    MemoryBlock<double> block(N);
    std::copy(std::begin(values), std::end(values), block.begin());
    return block;
}

// Writes vector v (of 28) of a run-encoded table to out[v * vStride + k * kStride].
template <std::size_t V>
void expandRuns(const Run (&runs)[thirdBands], const double (&values)[V], double* out,
                std::size_t vStride, std::size_t kStride)
{
    // Runs are read in band order and draw from one shared value sequence: run v writes count
    // values starting at bin first. The check next < V stops at the end of the values, so a run
    // count larger than the values left cannot read past them.
    std::size_t next = 0;
    for (std::size_t v = 0; v < thirdBands; ++v)
    {
        const auto first = static_cast<std::size_t>(runs[v].first);
        const auto count = static_cast<std::size_t>(runs[v].count);
        for (std::size_t i = 0; i < count && next < V; ++i, ++next)
            out[v * vStride + (first + i) * kStride] = values[next];
    }
}

detail::BandTables load()
{
    // Each bin k gets a record of 2 * thirdBands values. The run-encoded first half sits at
    // offsets 0 to thirdBands - 1 (vStride 1, kStride record), and the dense second half at
    // offsets thirdBands onward.
    constexpr std::size_t record = 2 * thirdBands;
    detail::BandTables t;
    t.cba3 = MemoryBlock<double>(responseBins * record);
    expandRuns(data::cbaReRuns, data::cbaReValues, t.cba3.data(), 1, record);
    for (std::size_t k = 0; k < responseBins; ++k)
        for (std::size_t c = 0; c < thirdBands; ++c)
            t.cba3[k * record + thirdBands + c] = data::cbaIm[k * thirdBands + c];

    // The analysis and time tables are thirdBands rows of responseBins columns, so a band's stride
    // is one row and a bin's stride is 1.
    t.amat3 = MemoryBlock<double>(thirdBands * responseBins);
    expandRuns(data::amatRuns, data::amatValues, t.amat3.data(), responseBins, 1);
    t.tmat3 = MemoryBlock<double>(thirdBands * responseBins);
    expandRuns(data::tmatRuns, data::tmatValues, t.tmat3.data(), responseBins, 1);

    t.hilbertThird = blockOf(data::hilbertThird);
    t.finalPhaseThird = blockOf(data::finalPhaseThird);
    t.yInterceptThird = blockOf(data::yInterceptThird);
    t.freqsThird = blockOf(data::freqsThird);
    t.autoCorrelationEnvThird = blockOf(data::autoCorrelationEnvThird);
    return t;
}

// Expects rowMajor to hold thirdBands * responseBins values, which is how load allocates amat3 and
// tmat3.
MemoryBlockMatrix<double> matrixOf(const MemoryBlock<double>& rowMajor)
{
    std::vector<MemoryBlock<double>> rows;
    rows.reserve(thirdBands);
    for (std::size_t r = 0; r < thirdBands; ++r)
    {
        MemoryBlock<double> row(responseBins);
        std::copy_n(rowMajor.data() + r * responseBins, responseBins, row.begin());
        rows.push_back(std::move(row));
    }
    return MemoryBlockMatrix<double>(rows, true);
}

} // namespace

namespace detail {
// As a function-local static, the tables are built on the first call, and concurrent first callers
// wait for that single initialisation.
const BandTables& bandTables()
{
    static const BandTables tables = load();
    return tables;
}
} // namespace detail

// Bound during static initialisation, so the tables are loaded before main.
const MemoryBlock<double>& CBA3 = detail::bandTables().cba3;
const MemoryBlock<double>& Amat3 = detail::bandTables().amat3;
const MemoryBlock<double>& Tmat3 = detail::bandTables().tmat3;
const MemoryBlock<double>& hilbertThird = detail::bandTables().hilbertThird;
const MemoryBlock<double>& finalPhaseThird = detail::bandTables().finalPhaseThird;
const MemoryBlock<double>& yInterceptThird = detail::bandTables().yInterceptThird;
const MemoryBlock<double>& freqsThird = detail::bandTables().freqsThird;
const MemoryBlock<double>& autoCorrelationEnvThird = detail::bandTables().autoCorrelationEnvThird;

// Each matrix is copied out of its row-major block once, on the first call, and shared afterwards.
const MemoryBlockMatrix<double>& AmatThird()
{
    static const MemoryBlockMatrix<double> mat = matrixOf(detail::bandTables().amat3);
    return mat;
}

const MemoryBlockMatrix<double>& TmatThird()
{
    static const MemoryBlockMatrix<double> mat = matrixOf(detail::bandTables().tmat3);
    return mat;
}

} // namespace velmora::acoustics

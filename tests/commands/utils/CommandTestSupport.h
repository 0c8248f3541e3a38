#pragma once

// Shared by the command unit tests: readable result codes, a table case that fills a request,
// and a clean engine for each test.

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

namespace velmora {

inline void PrintTo(ResultCodes code, std::ostream* os)
{
    *os << static_cast<std::uint32_t>(code);
}

namespace test {

// One step of a command's checks: what the request holds and the code it must give.
struct RequestCase
{
    std::string name;
    std::function<void(data::Properties&)> fill;
    ResultCodes expected;
};

inline std::ostream& operator<<(std::ostream& os, const RequestCase& c)
{
    return os << c.name;
}

inline std::string caseName(const testing::TestParamInfo<RequestCase>& info)
{
    std::string name;
    for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The process's engine, emptied before each test so that tests do not see each other's objects.
class EngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine = EngineFactory::GetEngine();
        ASSERT_TRUE(engine);
        engine->Clear();
    }
    void TearDown() override { engine->Clear(); }

    std::shared_ptr<ITAVO> engine;
};

} // namespace test
} // namespace velmora

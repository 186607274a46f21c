// How tovalis-cli ends on what a command throws: bad input and what the system refuses end
// with status 2, a fault of the program as an internal error with a status of its own.
#include "cli/Failures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tov::cli {
namespace {

struct EndCase {
    const char* name;
    std::function<int()> command;
    int status;
    const char* says; // on standard error
};

class CliFailuresTest : public testing::TestWithParam<EndCase> {};

TEST_P(CliFailuresTest, EndsWithItsStatusAndOneLine) {
    const EndCase& c = GetParam();
    testing::internal::CaptureStderr();
    const int status = Guarded(c.command);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(said, c.says);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFailuresTest,
    testing::Values(
        EndCase{"Success", [] { return 0; }, 0, ""},
        EndCase{"InputError",
                []() -> int { throw Error("'a.avs': Can't load video: Blurr: no such function"); },
                2, "tovalis-cli: 'a.avs': Can't load video: Blurr: no such function\n"},
        EndCase{"SystemRefusal",
                []() -> int {
                    throw std::filesystem::filesystem_error(
                        "cannot read", std::make_error_code(std::errc::permission_denied));
                },
                2, "tovalis-cli: filesystem error: cannot read: Permission denied\n"},
        EndCase{"OutOfMemory", []() -> int { throw std::bad_alloc(); }, 2,
                "tovalis-cli: out of memory\n"},
        EndCase{
            "EngineFault", []() -> int { throw InternalError("frame 3: index 9 past the end"); },
            kInternalErrorStatus, "tovalis-cli: internal error: frame 3: index 9 past the end\n"},
        EndCase{"LogicError", []() -> int { throw std::out_of_range("map::at\nsecond line"); },
                kInternalErrorStatus, "tovalis-cli: internal error: map::at second line\n"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tov::cli

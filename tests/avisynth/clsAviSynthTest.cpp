/*
 * Tests clsAviSynth against shared libraries named by the TOVALIS_AVS_STANDIN macros, whose
 * answers are steered through the TOV_STANDIN_* environment variables. Each test builds
 * clsAviSynth from a list of library paths and calls Init. Queries made before a successful Init
 * are expected to throw Error. After a successful Init, queries reach the library and the raw int
 * it returned is kept for LastResult. Load failures, missing symbols and refused environments must
 * all surface as Error, with the paths, symbol or library text in the message. The parameterised
 * suite checks when Init defines AVISource, DirectShowSource and WavSource, depending on what the
 * library reports.
 */
#include "avisynth/clsAviSynth.h"

#include "app/AppTestSupport.h"
#include "base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace tov {
namespace {

using test::ScopedEnv;
using testing::HasSubstr;

// Every stand-in starts from its default answers.
class AviSynthTest : public testing::Test {
protected:
    // These are fixture members, so every test begins with all four variables built from nullptr.
    // A test that needs a value declares its own ScopedEnv of the same name in its body.
    ScopedEnv functions{"TOV_STANDIN_FUNCTIONS", nullptr};
    ScopedEnv createError{"TOV_STANDIN_CREATE_ERROR", nullptr};
    ScopedEnv cpuFlags{"TOV_STANDIN_CPU_FLAGS", nullptr};
    ScopedEnv evalError{"TOV_STANDIN_EVAL_ERROR", nullptr};
};

TEST_F(AviSynthTest, NothingTouchesAviSynthBeforeInit) {
    // No Init is called, so the getters give empty values and LastResult stays empty because no
    // library call has been made.
    clsAviSynth avs({TOVALIS_AVS_STANDIN});
    EXPECT_FALSE(avs.Enabled());
    EXPECT_EQ(avs.Pluginpath(), "");
    EXPECT_EQ(avs.PluginMode(), "");
    EXPECT_FALSE(avs.LastResult().has_value());
    EXPECT_THROW(avs.IsFunction("Loop"), Error);
    EXPECT_THROW(avs.VersionCheck(12), Error);
    EXPECT_THROW(avs.CpuFlags(), Error);
    EXPECT_THROW(avs.Invoke("Loop"), Error);
}

TEST_F(AviSynthTest, AMissingLibraryIsAnErrorThatNamesIt) {
    // Neither path can load, so Init tries both in turn and its message must name each one, not
    // only the last.
    clsAviSynth avs({"/nowhere/libavisynth.so", "libtovalis-no-such-avisynth.so"});
    try {
        avs.Init();
        FAIL() << "Init loaded a library that does not exist";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("AviSynth not installed"));
        EXPECT_THAT(e.what(), HasSubstr("/nowhere/libavisynth.so"));
        EXPECT_THAT(e.what(), HasSubstr("libtovalis-no-such-avisynth.so"));
    }
    // After a failed Init the object behaves as if Init had never run, and queries still throw.
    EXPECT_THROW(avs.IsFunction("Loop"), Error);
}

TEST_F(AviSynthTest, AMissingFunctionIsAnErrorThatNamesIt) {
    // This library loads, but binding stops at avs_function_exists, and the symbol's name goes
    // into the Error.
    clsAviSynth avs({TOVALIS_AVS_STANDIN_BROKEN});
    try {
        avs.Init();
        FAIL() << "Init bound a library without avs_function_exists";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("avs_function_exists"));
    }
    EXPECT_THROW(avs.IsFunction("Loop"), Error);
}

TEST_F(AviSynthTest, AnEnvironmentAviSynthRefusesIsAnErrorWithItsText) {
    // This makes the library's environment creation report the given text, which Init passes on
    // inside its Error.
    ScopedEnv refuse("TOV_STANDIN_CREATE_ERROR", "out of script memory");
    clsAviSynth avs({TOVALIS_AVS_STANDIN});
    try {
        avs.Init();
        FAIL() << "Init accepted an environment with an error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("out of script memory"));
    }
    EXPECT_THROW(avs.IsFunction("Loop"), Error);
}

TEST_F(AviSynthTest, CallsReachTheLibraryAndKeepTheRawResult) {
    ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Loop,Blur");
    ScopedEnv flags("TOV_STANDIN_CPU_FLAGS", "4127");
    // The first path does not exist, so Init falls through to the second. Only the file name of
    // LibraryPath is compared, not the full path.
    clsAviSynth avs({"/nowhere/libavisynth.so", TOVALIS_AVS_STANDIN});
    avs.Init();
    EXPECT_EQ(std::filesystem::path(avs.LibraryPath()).filename(), "libavisynth.so.3.7.5");
    EXPECT_EQ(avs.InterfaceVersion(), 12);

    // The function list is "Loop,Blur", so "Blur" gives a raw 1 and the lower-case "blur" gives 0.
    // The match is case-sensitive, and LastResult holds that raw value.
    EXPECT_TRUE(avs.IsFunction("Blur"));
    EXPECT_EQ(avs.LastResult(), 1);
    EXPECT_FALSE(avs.IsFunction("blur"));
    EXPECT_EQ(avs.LastResult(), 0);
    // VersionCheck is true when the library returns 0. Asking for 12 against interface 12 returns
    // 0, while asking for 13 returns -1 and gives false.
    EXPECT_TRUE(avs.VersionCheck(12));
    EXPECT_EQ(avs.LastResult(), 0);
    EXPECT_FALSE(avs.VersionCheck(13));
    EXPECT_EQ(avs.LastResult(), -1);
    EXPECT_EQ(avs.CpuFlags(), 4127);
    // Invoke returns the library's error text, which is empty when the call succeeds and the
    // message for a function it does not know.
    EXPECT_EQ(avs.Invoke("Loop"), "");
    EXPECT_EQ(avs.Invoke("Sharpen"), "There is no function named 'Sharpen'");

    // A second Init keeps the environment it has.
    avs.Init();
    // The library still answers after the second Init, so the first environment was kept.
    EXPECT_TRUE(avs.IsFunction("Loop"));
}

// The Windows sources exist on Linux only over FFMS2's plug-in; the link defines them so that
// the catalogue admits them.
struct ShimCase {
    // This is the test-name suffix, taken by the name generator of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    const char* known;     // what the library knows by itself
    const char* evalError; // Eval fails with this, or null
    bool shims;            // defined by the link
    bool sources;          // AVISource, DirectShowSource and WavSource answer 1
};

class SourceShimTest : public AviSynthTest, public testing::WithParamInterface<ShimCase> {};

TEST_P(SourceShimTest, TheWindowsSourcesAreDefinedOverFfms2WhenMissing) {
    const ShimCase& c = GetParam();
    ScopedEnv known("TOV_STANDIN_FUNCTIONS", c.known);
    ScopedEnv eval("TOV_STANDIN_EVAL_ERROR", c.evalError);
    clsAviSynth avs({TOVALIS_AVS_STANDIN});
    avs.Init();
    // SourceShims reports whether Init made the definitions, which is independent of whether the
    // three sources answer 1.
    EXPECT_EQ(avs.SourceShims(), c.shims);
    for (const char* source : {"AVISource", "DirectShowSource", "WavSource"}) {
        EXPECT_EQ(avs.IsFunction(source), c.sources) << source;
    }
    EXPECT_TRUE(avs.IsFunction("Loop")) << "the rest of the environment is untouched";
}

// There are four rows. With FFVideoSource and FFAudioSource, the three sources are defined. With
// neither, nothing is. When they exist natively, no shims are made but the sources still answer 1.
// When Eval of the definitions fails, there are neither shims nor sources.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceShimTest,
    testing::Values(ShimCase{"WithFfms2", "Loop,FFVideoSource,FFAudioSource", nullptr, true, true},
                    ShimCase{"WithoutFfms2", "Loop", nullptr, false, false},
                    ShimCase{"NativeSources",
                             "Loop,AVISource,DirectShowSource,WavSource,FFVideoSource", nullptr,
                             false, true},
                    ShimCase{"AviSynthRefusesTheDefinitions", "Loop,FFVideoSource", "Syntax error",
                             false, false}),
    [](const testing::TestParamInfo<ShimCase>& info) { return info.param.name; });

// AviSynth+ gives an unusable environment to a caller that asks for a newer interface than
// it serves; the link asks an older library for its own version.
TEST_F(AviSynthTest, AnOlderAviSynthGetsTheInterfaceItServes) {
    // The test opens the older library itself so it can call its two counter functions alongside
    // clsAviSynth's own use of it.
    void* standin = ::dlopen(TOVALIS_AVS_STANDIN_OLDER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(standin, nullptr);
    auto misuse = reinterpret_cast<int (*)()>(::dlsym(standin, "standin_misuse_count"));
    auto requested =
        reinterpret_cast<int (*)()>(::dlsym(standin, "standin_last_requested_version"));
    ASSERT_NE(misuse, nullptr);
    {
        // Scoped so that misuse() is read only after clsAviSynth has been destroyed.
        clsAviSynth avs({TOVALIS_AVS_STANDIN_OLDER});
        avs.Init();
        // This library serves interface 10, and requested() confirms that Init asked it for 10
        // rather than the 12 served by the newer library.
        EXPECT_EQ(avs.InterfaceVersion(), 10);
        EXPECT_EQ(requested(), 10);
        EXPECT_TRUE(avs.IsFunction("Loop"));
        EXPECT_EQ(avs.CpuFlags(), 0);
    }
    // standin_misuse_count must still be 0 after Init, the queries and destruction have all run.
    EXPECT_EQ(misuse(), 0);
    ::dlclose(standin);
}

} // namespace
} // namespace tov

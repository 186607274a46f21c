// In auto mode a missing AviSynth+ is quietly replaced by the built-in engine; one that is
// there but cannot serve is reported once, with its reason.
#include "engine/EngineTestSupport.h"
#include "video/FrameServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tov::test {
namespace {

using testing::HasSubstr;

OpenResult OpenWith(FrameServer& server, const TempDir& dir) {
    return server.Open(
        dir.Write("blank.avs", GeneratedScript({"v1 = BlankClip( 10, 64, 48)"}, "v1")));
}

TEST(FrameServerNotice, AnAviSynthThatDoesNotLoadIsToldOnce) {
    TempDir dir;
    const std::string broken = dir.Write("lib/libavisynth.so", "this is no shared library");
    FrameServerOptions o;
    o.Choice = Backend::Auto;
    o.AviSynthCandidates = {dir / "lib/missing.so", broken};
    o.IndexFolder = dir / "index";
    FrameServer server(o);
    OpenResult first = OpenWith(server, dir);
    ASSERT_EQ(first.Failure, OpenFailure::None) << first.Detail;
    EXPECT_EQ(first.UsedBackend, Backend::Builtin);
    EXPECT_THAT(first.Notice, HasSubstr("found but does not load"));
    EXPECT_THAT(first.Notice, HasSubstr("libavisynth.so"));
    EXPECT_THAT(first.Notice, HasSubstr("built-in engine"));
    OpenResult second = OpenWith(server, dir);
    EXPECT_EQ(second.Notice, "") << "told once";
}

TEST(FrameServerNotice, AMissingAviSynthIsNoNews) {
    TempDir dir;
    FrameServerOptions o;
    o.Choice = Backend::Auto;
    o.AviSynthCandidates = {dir / "lib/missing.so"};
    o.IndexFolder = dir / "index";
    FrameServer server(o);
    OpenResult r = OpenWith(server, dir);
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Notice, "");
}

} // namespace
} // namespace tov::test

// The engine's plumbing: the frame cache's bound and order, the frame pool's re-use, views
// that keep their frame alive, a walk through a clip that takes no new buffers per frame, and
// a bug in the engine told apart from the script's errors.
#include "base/Errors.h"
#include "base/InternalError.h"
#include "engine/BuiltinReader.h"
#include "engine/EngineClip.h"
#include "engine/EngineContext.h"
#include "engine/EngineTestSupport.h"
#include "engine/FrameCache.h"
#include "engine/FramePool.h"
#include "engine/FunctionTable.h"
#include "engine/ScriptEvaluator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace tov::engine {
namespace {

TEST(FrameCacheTest, KeepsTheMostRecentlyUsedWithinItsBytes) {
    FramePool pool(std::size_t{16} << 20);
    NewFrame probe = pool.New(PixelFormat::RGB32, 64, 64);
    const std::size_t one = probe->Bytes();
    FrameCache cache(one * 24); // probation holds three frames
    ASSERT_EQ(cache.ProbationCapacity(), one * 3);
    // Asked for again, a frame is kept; four such frames fill the main part's order.
    for (int n = 0; n < 4; ++n) {
        cache.Put(1, n, pool.New(PixelFormat::RGB32, 64, 64));
        ASSERT_NE(cache.Find(1, n), nullptr);
    }
    EXPECT_NE(cache.Find(1, 0), nullptr); // 0 is now the most recently used
    cache.SetCapacity(one * 3 + one * 3 / 7);
    EXPECT_EQ(cache.Find(1, 1), nullptr) << "the least recently used goes first";
    EXPECT_NE(cache.Find(1, 0), nullptr);
    EXPECT_LE(cache.Bytes(), cache.Capacity());
    cache.Put(2, 0, pool.New(PixelFormat::RGB32, 64, 64));
    cache.Forget(1);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_NE(cache.Find(2, 0), nullptr);
    // A frame larger than the whole cache is not kept, and nothing is thrown out for it.
    cache.Put(3, 0, pool.New(PixelFormat::RGB32, 1024, 1024));
    EXPECT_EQ(cache.Find(3, 0), nullptr);
    EXPECT_NE(cache.Find(2, 0), nullptr);
    cache.SetCapacity(0);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(FrameCacheTest, FramesAskedForOnceTakeOnlyTheProbationPart) {
    FramePool pool(std::size_t{16} << 20);
    const std::size_t one = pool.New(PixelFormat::RGB32, 64, 64)->Bytes();
    FrameCache cache(one * 40); // probation: five frames
    for (int n = 0; n < 3; ++n) {
        cache.Put(7, n, pool.New(PixelFormat::RGB32, 64, 64));
        ASSERT_NE(cache.Find(7, n), nullptr); // kept
    }
    // A walk through a hundred frames, each asked for once.
    for (int n = 100; n < 200; ++n) {
        cache.Put(1, n, pool.New(PixelFormat::RGB32, 64, 64));
        EXPECT_LE(cache.Bytes(), one * 8);
    }
    EXPECT_EQ(cache.Count(), 8u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_NE(cache.Find(7, n), nullptr) << "a walk does not push out the kept frames";
    }
    EXPECT_NE(cache.Find(1, 199), nullptr);
    EXPECT_NE(cache.Find(1, 195), nullptr);
    EXPECT_EQ(cache.Find(1, 194), nullptr);
    // A frame bigger than the probation part still stays until the next one comes.
    cache.Put(2, 0, pool.New(PixelFormat::RGB32, 160, 160));
    EXPECT_NE(cache.Find(2, 0), nullptr);
    EXPECT_LE(cache.Bytes(), cache.Capacity());
    // When the main part is full, its least used frames go back to probation, not out.
    FrameCache small(one * 16); // main part 14 frames, probation 2
    for (int n = 0; n < 15; ++n) {
        small.Put(1, n, pool.New(PixelFormat::RGB32, 64, 64));
        ASSERT_NE(small.Find(1, n), nullptr);
    }
    EXPECT_EQ(small.Count(), 15u);
    EXPECT_NE(small.Find(1, 0), nullptr) << "demoted, still there";
    EXPECT_LE(small.Bytes(), small.Capacity());
}

TEST(FrameImageTest, ImagesOwnTheirBytesAndReusedBuffersComeBackClean) {
    FrameImage a = FrameImage::Make(PixelFormat::YV12, 64, 48);
    ASSERT_EQ(a.Data.size(), 64u * 48u * 3u / 2u);
    std::fill(a.Data.begin(), a.Data.end(), std::uint8_t{200});
    FrameImage copy = a;
    copy.Row(2, 0)[0] = 1;
    EXPECT_EQ(a.Row(2, 0)[0], 200) << "a copy has bytes of its own";
    FrameImage moved = std::move(copy);
    EXPECT_TRUE(copy.Data.empty());
    EXPECT_EQ(moved.Row(2, 0)[0], 1);
    a = moved;
    EXPECT_EQ(a.Row(2, 0)[0], 1);
    // Released buffers are handed out again; a made image is still all zero.
    for (int round = 0; round < 10; ++round) {
        { FrameImage dirty = moved; }
        FrameImage clean = FrameImage::Make(PixelFormat::YV12, 64, 48);
        EXPECT_TRUE(std::all_of(clean.Data.begin(), clean.Data.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
    FrameImage empty = FrameImage::Make(PixelFormat::RGB32, 0, 0);
    EXPECT_TRUE(empty.Data.empty());
}

TEST(FramePoolTest, ReturnedBlocksAreHandedOutAgain) {
    FramePool pool(std::size_t{64} << 20);
    {
        NewFrame a = pool.New(PixelFormat::YV12, 640, 480);
        NewFrame b = pool.New(PixelFormat::YV12, 640, 480);
    }
    EXPECT_EQ(pool.Allocations(), 2u);
    for (int i = 0; i < 100; ++i) {
        NewFrame f = pool.New(PixelFormat::YV12, 640, 480);
        f->Write(0)[0] = 1;
    }
    EXPECT_EQ(pool.Allocations(), 2u);
    EXPECT_GT(pool.FreeBytes(), 0u);
    pool.SetMaxFreeBytes(0);
    { NewFrame f = pool.New(PixelFormat::RGB24, 16, 16); }
    EXPECT_EQ(pool.FreeBytes(), 0u) << "nothing is kept beyond the bound";
    EXPECT_THROW(pool.New(PixelFormat::RGB32, 0, 10), Error);
    EXPECT_THROW(pool.New(PixelFormat::Other, 10, 10), Error);
}

TEST(FramePoolTest, PlanesAreAlignedAndSizedForTheirFormat) {
    FramePool pool(0);
    NewFrame f = pool.New(PixelFormat::YV12, 100, 50);
    ASSERT_EQ(f->PlaneCount(), 3);
    EXPECT_EQ(f->RowBytes(0), 100);
    EXPECT_EQ(f->RowBytes(1), 50);
    EXPECT_EQ(f->Rows(2), 25);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f->Read(p)) % 64, 0u);
        EXPECT_EQ(f->Pitch(p) % 64, 0);
    }
    NewFrame y = pool.New(PixelFormat::YUY2, 10, 2);
    EXPECT_EQ(y->RowBytes(0), 20);
}

TEST(FramePoolTest, AViewKeepsItsFrameAlive) {
    FramePool pool(0);
    FramePtr view;
    {
        NewFrame f = pool.New(PixelFormat::RGB32, 8, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 32; ++x) {
                f->Write(0)[y * f->Pitch(0) + x] = static_cast<std::uint8_t>(y * 10 + x / 4);
            }
        }
        view = FramePool::View(f, 2, 3, 4, 2);
    }
    EXPECT_EQ(view->Width(), 4);
    EXPECT_EQ(view->Read(0)[0], 32);
    EXPECT_EQ(view->Read(0)[view->Pitch(0)], 42);
    FramePtr field = FramePool::FieldView(view, true);
    EXPECT_EQ(field->Height(), 1);
    EXPECT_EQ(field->Read(0)[0], 42);
}

TEST(FrameCacheSettingTest, TheSettingIsHeldToSaneBounds) {
    EXPECT_EQ(FrameCacheBytes(0), kDefaultFrameCacheBytes);
    EXPECT_EQ(FrameCacheBytes(-5), kDefaultFrameCacheBytes);
    EXPECT_EQ(FrameCacheBytes(1), std::size_t{16} << 20);
    EXPECT_EQ(FrameCacheBytes(512), std::size_t{512} << 20);
    EXPECT_EQ(FrameCacheBytes(1 << 20), std::size_t{8192} << 20);
}

TEST(EngineWalkTest, WalkingAClipTakesNoNewBuffersPerFrame) {
    test::TempDir dir;
    const std::string script = dir.Write(
        "w.avs",
        test::GeneratedScript({"v1 = ColorBars( 320, 240, \"YV12\")", "v2 = Trim( v1, 0, 299)",
                               "v3 = FadeIn( v2, 250, $000000)", "v4 = Blur( v3, 1.0)",
                               "v5 = Tweak( v4, 5.0, 1.1, 3.0, 1.1)"},
                              "v5"));
    // A cache of a few frames: the walk must live off returned buffers.
    EngineContext context(std::size_t{1} << 20, dir / "index", {});
    ScriptEvaluator evaluator(context, FunctionTable::Builtin());
    ClipPtr clip = evaluator.EvaluateFile(script).clip;
    for (int n = 0; n < 20; ++n) {
        clip->GetFrame(n);
    }
    const std::size_t warm = context.Pool.Allocations();
    for (int n = 20; n < 300; ++n) {
        clip->GetFrame(n);
    }
    EXPECT_EQ(context.Pool.Allocations(), warm);
    EXPECT_LE(context.Cache.Bytes(), context.Cache.Capacity());
}

// A node whose frames meet a bug.
class FaultyClip : public EngineClip {
public:
    FaultyClip(EngineContext& context, const ClipInfo& info)
        : EngineClip(context, "Faulty", info, Caching::Cached) {}

protected:
    FramePtr MakeFrame(int) override { throw std::logic_error("a rule of the node broke"); }
};

// Where a case's fault shows: none (the script's own error), in the opening, in the frames.
enum class Fault { None, Opening, Frames };

struct FaultCase {
    const char* name;
    const char* script;
    Fault fault;
    const char* detail; // the opening's detail, or the internal error's text
};

class EngineFaultTest : public testing::TestWithParam<FaultCase> {};

// The engine's functions and three more: one with a bug at evaluation, one whose clip has a
// bug in its frames, and one refusing its input as the engine's functions do.
TEST_P(EngineFaultTest, AProgrammingErrorIsNeverTakenForTheScriptsError) {
    static_assert(!std::is_base_of_v<Error, InternalError>);
    const FaultCase& c = GetParam();
    test::TempDir dir;
    FunctionTable table = FunctionTable::Builtin();
    table.Add("OutOfRange", "", [](const Arguments&, CallSite&) -> EngineValue {
        throw std::out_of_range("index 3 past the end");
    });
    table.Add("Faulty", "clip c", [](const Arguments& a, CallSite& site) {
        return EngineValue::Of(std::make_shared<FaultyClip>(site.Context, a.Clip(0)->Info()));
    });
    table.Add("Refuses", "",
              [](const Arguments& a, CallSite&) -> EngineValue { a.Fail("not for this clip"); });
    auto context =
        std::make_shared<EngineContext>(std::size_t{16} << 20, dir / "index", IndexProgressFn{});
    const std::string script = dir.Write(std::string(c.name) + ".avs", c.script);
    switch (c.fault) {
    case Fault::None: {
        OpenResult r = OpenBuiltin(context, script, table);
        EXPECT_EQ(r.Failure, OpenFailure::CantLoad);
        EXPECT_THAT(r.Detail, testing::HasSubstr(c.detail));
        break;
    }
    case Fault::Opening:
        try {
            OpenBuiltin(context, script, table);
            ADD_FAILURE() << "opened";
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), c.detail);
        }
        break;
    case Fault::Frames: {
        OpenResult r = OpenBuiltin(context, script, table);
        ASSERT_TRUE(r.Reader) << r.Detail;
        for (bool native : {false, true}) {
            try {
                native ? r.Reader->NativeFrame(1) : r.Reader->Frame(1);
                ADD_FAILURE() << "served";
            } catch (const InternalError& e) {
                EXPECT_EQ(std::string(e.what()), c.detail);
                EXPECT_EQ("internal error: " + std::string(e.Reason()), c.detail);
            }
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineFaultTest,
    testing::Values(
        FaultCase{"open", "OutOfRange()\n", Fault::Opening, "internal error: index 3 past the end"},
        // A script's try/catch takes the script's errors, not the engine's faults.
        FaultCase{"caught", "try {\n x = OutOfRange()\n} catch (e) {\n x = 1\n}\nColorBars()\n",
                  Fault::Opening, "internal error: index 3 past the end"},
        FaultCase{"frame", "Faulty(ColorBars(64, 48))\n", Fault::Frames,
                  "internal error: frame 1: a rule of the node broke"},
        FaultCase{"refused", "Refuses()\n", Fault::None, "Refuses: not for this clip"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tov::engine

/*
 * Checks that WorkerFrameServer, which serves a script's frames from a separate worker program,
 * gives the same properties and pixels as the in-process FrameServer and handles growing frame
 * sizes. A fault worker started with "--fault kind:frame" crashes, aborts, exits, hangs or garbles
 * at a chosen frame or while opening. Each such stop ends only that worker, surfaces as
 * WorkerStopped or an opening failure with a fixed message, and leaves the next request to a fresh
 * worker, counted by WorkerStarts. A thrown programming error instead fails just the request, and
 * the same worker serves on. Further tests cover the AviSynth load notice being told once, workers
 * not outliving their server, and the clsAviFile preview showing a stop and then drawing again.
 */
#include "video/WorkerFrameServer.h"

#include "video/clsAviFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tov {
namespace {

namespace fs = std::filesystem;

// A script of one call, in the form the workbench writes.
std::string WriteScript(const std::string& name, const std::string& call) {
    // Scripts share one folder under TOVALIS_TEST_TMP, so each test picks its own name. The file
    // holds "v1 = <call>", a blank line and "v1", each ending in CRLF, and the path is returned.
    fs::path dir = fs::path(TOVALIS_TEST_TMP) / "worker";
    fs::create_directories(dir);
    fs::path path = dir / name;
    std::ofstream(path) << "v1 = " << call << "\r\n\r\nv1\r\n";
    return path.string();
}

// Generous times: ctest runs these beside each other on a busy machine, and only the hang
// case waits out its timeout.
WorkerOptions Options(const std::string& program, std::vector<std::string> extra = {},
                      std::chrono::milliseconds frameTimeout = std::chrono::seconds(15)) {
    // Every worker uses the built-in backend with one shared index folder. The frame timeout
    // defaults to 15 s, opening gets 30 s, and extra arguments such as "--fault segv:12" go to the
    // worker program.
    WorkerOptions o;
    o.WorkerPath = program;
    o.Server.Choice = Backend::Builtin;
    o.Server.IndexFolder = (fs::path(TOVALIS_TEST_TMP) / "worker" / "index").string();
    o.FrameTimeout = frameTimeout;
    o.OpenTimeout = std::chrono::seconds(30);
    o.ExtraArguments = std::move(extra);
    return o;
}

// Signal 0 only tests whether the pid exists, and ESRCH means it does not. A zombie still exists,
// so a child that has not been reaped is not gone. A pid of 0 or less is never taken as gone.
bool ProcessGone(int pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Rows are compared over RowBytes only, so two images whose strides or trailing padding differ
// still match when their pixels do.
bool SameImage(const FrameImage& a, const FrameImage& b) {
    if (a.Format != b.Format || a.Width != b.Width || a.Height != b.Height ||
        a.PlaneCount != b.PlaneCount) {
        return false;
    }
    for (int p = 0; p < a.PlaneCount; ++p) {
        for (int y = 0; y < a.Planes[p].Rows; ++y) {
            if (std::memcmp(a.Row(p, y), b.Row(p, y), a.Planes[p].RowBytes) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Both servers must report the same backend and properties, with ColorBars' 30000/1001 rate.
// Frames 0, 1 and 7 must match on both the converted and the native path.
TEST(WorkerFrameServerTest, ServesTheFramesTheInProcessServerServes) {
    const std::string script = WriteScript("bars.avs", "ColorBars(96, 64, \"YV12\")");
    FrameServerOptions local;
    local.Choice = Backend::Builtin;
    FrameServer direct(local);
    WorkerFrameServer worker(Options(TOVALIS_WORKER_PATH));

    OpenResult a = direct.Open(script);
    OpenResult b = worker.Open(script);
    ASSERT_EQ(b.Failure, OpenFailure::None) << b.Detail;
    ASSERT_TRUE(b.Reader);
    EXPECT_EQ(b.UsedBackend, a.UsedBackend);
    const VideoProperties& p = b.Reader->Properties();
    EXPECT_EQ(p.Width, 96);
    EXPECT_EQ(p.Height, 64);
    EXPECT_EQ(p.FrameCount, a.Reader->Properties().FrameCount);
    EXPECT_EQ(p.FpsNumerator, 30000u);
    EXPECT_EQ(p.FpsDenominator, 1001u);
    EXPECT_EQ(p.Format, PixelFormat::YV12);
    EXPECT_EQ(p.FormatName, "YV12");
    for (int n : {0, 1, 7}) {
        EXPECT_TRUE(SameImage(b.Reader->Frame(n), a.Reader->Frame(n))) << "frame " << n;
        EXPECT_TRUE(SameImage(b.Reader->NativeFrame(n), a.Reader->NativeFrame(n)))
            << "native frame " << n;
    }
    // The worker's own errors come through as they are.
    try {
        // Asking for frame FrameCount, one past the last, must raise the worker's own "outside the
        // clip" Error. WorkerStopped is caught first, so a stopped worker fails the test instead
        // of passing as that error.
        b.Reader->Frame(p.FrameCount);
        FAIL() << "a frame past the end was served";
    } catch (const WorkerStopped& e) {
        FAIL() << e.what();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is outside the clip"), std::string::npos) << e.what();
    }
    // The error did not cost the worker: one start and no stop recorded.
    EXPECT_EQ(worker.WorkerStarts(), 1);
    EXPECT_TRUE(worker.LastStop().empty());
}

TEST(WorkerFrameServerTest, FrameSizesChangeBetweenScripts) {
    // A larger frame than the shared memory holds makes the worker hand over a new one.
    WorkerFrameServer worker(Options(TOVALIS_WORKER_PATH));
    // The 640x480 RGB32 frame is 640*480*4 = 1,228,800 bytes, far more than the 32x16 one. Reading
    // the two alternately over two rounds moves back and forth between sizes, still within one
    // worker.
    OpenResult small = worker.Open(WriteScript("small.avs", "ColorBars(32, 16, \"RGB32\")"));
    OpenResult large = worker.Open(WriteScript("large.avs", "ColorBars(640, 480, \"RGB32\")"));
    ASSERT_TRUE(small.Reader && large.Reader);
    for (int round = 0; round < 2; ++round) {
        FrameImage s = small.Reader->Frame(round);
        FrameImage l = large.Reader->Frame(round);
        EXPECT_EQ(s.Width, 32);
        EXPECT_EQ(l.Width, 640);
        EXPECT_EQ(l.Height, 480);
        EXPECT_EQ(l.Data.size(), 640u * 480u * 4u);
    }
    EXPECT_EQ(worker.WorkerStarts(), 1);
}

TEST(WorkerFrameServerTest, OpenFailuresComeBackAsTheWorkerSaysThem) {
    WorkerFrameServer worker(Options(TOVALIS_WORKER_PATH));
    // WriteScript("x", "") gives a real path, and the suffix turns it into a file that was never
    // written.
    OpenResult missing = worker.Open(WriteScript("x", "") + "-not-there.avs");
    EXPECT_EQ(missing.Failure, OpenFailure::CantLoad);
    EXPECT_FALSE(missing.Reader);
    EXPECT_FALSE(missing.Detail.empty());
    // An unknown filter is a script error, so the detail names the filter and no worker stop is
    // recorded.
    OpenResult unknown = worker.Open(WriteScript("unknown.avs", "NoSuchFilter( 1)"));
    EXPECT_EQ(unknown.Failure, OpenFailure::CantLoad);
    EXPECT_NE(unknown.Detail.find("NoSuchFilter"), std::string::npos) << unknown.Detail;
    EXPECT_TRUE(worker.LastStop().empty());
}

// The name becomes the test name's suffix, the fault is passed to "--fault", and message is the
// exact text every report of the stop must carry.
struct FaultCase {
    const char* name;
    const char* fault;
    const char* message;
};

class WorkerFaultTest : public testing::TestWithParam<FaultCase> {};

// Each case faults at frame 12 with a 2 s frame timeout, so the hang case ends in 2 s. Frame 11
// still works, and the message must equal "the frame server stopped: " + Reason + " while serving
// frame 12".
TEST_P(WorkerFaultTest, AFaultEndsTheWorkerOnlyAndTheNextRequestIsServed) {
    const FaultCase& c = GetParam();
    WorkerFrameServer worker(
        Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", c.fault}, std::chrono::seconds(2)));
    // A script of its own: ctest runs the cases side by side.
    const std::string script =
        WriteScript(std::string("fault-") + c.name + ".avs", "ColorBars(64, 48, \"RGB32\")");
    OpenResult r = worker.Open(script);
    ASSERT_TRUE(r.Reader) << r.Detail;
    EXPECT_EQ(r.Reader->Frame(11).Width, 64);
    const int firstPid = worker.WorkerProcessId();
    try {
        r.Reader->Frame(12);
        FAIL() << "frame 12 was served";
    } catch (const WorkerStopped& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.Frame(), 12);
        EXPECT_EQ("the frame server stopped: " + e.Reason() + " while serving frame 12", c.message);
    }
    // Once stopped, the server keeps the message in LastStop, reports pid 0, and the old process
    // must be gone, not left as a zombie.
    EXPECT_EQ(worker.LastStop(), c.message);
    EXPECT_EQ(worker.WorkerProcessId(), 0);
    EXPECT_TRUE(ProcessGone(firstPid)) << "the stopped worker is still there";

    // The reader opens its script again in a fresh worker; only frame 12 is out of reach.
    FrameImage next = r.Reader->Frame(13);
    // Frame 13 is past the fault, so the reopened script in worker number 2 serves it. The later
    // Open reuses that worker, keeping WorkerStarts at 2.
    EXPECT_EQ(next.Width, 64);
    EXPECT_EQ(worker.WorkerStarts(), 2);
    EXPECT_NE(worker.WorkerProcessId(), firstPid);
    OpenResult again = worker.Open(script);
    ASSERT_TRUE(again.Reader) << again.Detail;
    EXPECT_EQ(again.Reader->Frame(0).Height, 48);
    EXPECT_EQ(worker.WorkerStarts(), 2);
}

// The hang message quotes the 2 s timeout from Options. The exit case expects the fault worker's
// status 3, and garbage expects a message cut short. The last lambda names each case after its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Faults, WorkerFaultTest,
    testing::Values(
        FaultCase{"segv", "segv:12",
                  "the frame server stopped: segmentation fault while serving frame 12"},
        FaultCase{"abort", "abort:12", "the frame server stopped: abort while serving frame 12"},
        FaultCase{"exit", "exit:12",
                  "the frame server stopped: it ended with status 3 while serving frame 12"},
        FaultCase{"hang", "hang:12",
                  "the frame server stopped: no answer within 2 s while serving "
                  "frame 12"},
        FaultCase{"garbage", "garbage:12",
                  "the frame server stopped: it answered with nonsense (a message "
                  "from the frame server ends early) while serving frame 12"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A bug that throws in the worker ends neither the worker nor the preview: the request fails
// with "internal error: " and the reason, never as the script's own error, and the same
// worker serves on.
TEST(WorkerFrameServerTest, AProgrammingErrorIsAnInternalErrorAndTheWorkerServesOn) {
    // "logic:12" makes the worker throw a range-check exception at frame 12. It must arrive as a
    // plain Error prefixed "internal error: ", while the same pid serves frame 13 and nothing is
    // recorded as a stop.
    const std::string script = WriteScript("logic.avs", "ColorBars(64, 48, \"RGB32\")");
    const std::string internal =
        "internal error: vector::_M_range_check: __n (which is 12) >= this->size()";
    WorkerFrameServer worker(Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "logic:12"}));
    OpenResult r = worker.Open(script);
    ASSERT_TRUE(r.Reader) << r.Detail;
    const int pid = worker.WorkerProcessId();
    try {
        r.Reader->Frame(12);
        ADD_FAILURE() << "frame 12 was served";
    } catch (const WorkerStopped& e) {
        ADD_FAILURE() << e.what();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), internal);
    }
    EXPECT_EQ(r.Reader->Frame(13).Width, 64);
    EXPECT_EQ(worker.WorkerProcessId(), pid);
    EXPECT_EQ(worker.WorkerStarts(), 1);
    EXPECT_TRUE(worker.LastStop().empty()) << worker.LastStop();

    // The same fault during opening gives CantLoad with that text as its detail and still no
    // second worker.
    WorkerFrameServer opening(Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "logic:open"}));
    OpenResult o = opening.Open(script);
    EXPECT_EQ(o.Failure, OpenFailure::CantLoad);
    EXPECT_FALSE(o.Reader);
    EXPECT_EQ(o.Detail, internal);
    EXPECT_EQ(opening.WorkerStarts(), 1);
}

// A crash while opening names the script in quotes instead of a frame. The second Open's result is
// ignored, and only the count of two starts is checked.
TEST(WorkerFrameServerTest, AWorkerThatCrashesWhileOpeningReportsItAsTheOpeningsFailure) {
    const std::string script = WriteScript("crash-open.avs", "ColorBars(64, 48, \"RGB32\")");
    WorkerFrameServer worker(Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "segv:open"}));
    OpenResult r = worker.Open(script);
    EXPECT_EQ(r.Failure, OpenFailure::CantLoad);
    EXPECT_FALSE(r.Reader);
    EXPECT_EQ(r.Detail,
              "the frame server stopped: segmentation fault while opening '" + script + "'");
    // Each attempt gets its own worker.
    worker.Open(script);
    EXPECT_EQ(worker.WorkerStarts(), 2);
}

// The worker is killed between requests. Polling waits up to 100 x 5 ms while kill(pid, 0) still
// succeeds, then 50 ms more, so that the next Frame meets a dead worker and starts a second one.
TEST(WorkerFrameServerTest, AWorkerKilledWhileIdleIsReplacedQuietly) {
    WorkerFrameServer worker(Options(TOVALIS_WORKER_PATH));
    OpenResult r = worker.Open(WriteScript("idle.avs", "ColorBars(64, 48, \"RGB32\")"));
    ASSERT_TRUE(r.Reader);
    const int pid = worker.WorkerProcessId();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) {
        // a zombie still answers kill(0); give the signal a moment to land
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No request was lost with it, so there is nothing to report.
    EXPECT_EQ(r.Reader->Frame(3).Width, 64);
    EXPECT_TRUE(worker.LastStop().empty());
    EXPECT_EQ(worker.WorkerStarts(), 2);
}

// A text file in place of libavisynth.so makes the Auto backend fall back to Builtin and produce a
// notice. The fault at frame 1 forces a second worker, whose open must not repeat the notice.
TEST(WorkerFrameServerTest, AnAviSynthThatDoesNotLoadIsToldOnceHoweverManyWorkersSayIt) {
    fs::path dir = fs::path(TOVALIS_TEST_TMP) / "worker" / "notice";
    fs::create_directories(dir);
    const std::string broken = (dir / "libavisynth.so").string();
    std::ofstream(broken) << "this is no shared library";
    const std::string script = WriteScript("notice.avs", "BlankClip( 10, 64, 48)");
    // Frame 1 crashes, so that the next request needs a fresh worker.
    WorkerOptions o = Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "segv:1"});
    // Auto with only the broken candidate makes the fallback, and the notice, certain.
    o.Server.Choice = Backend::Auto;
    o.Server.AviSynthCandidates = {broken};

    std::string notice;
    {
        WorkerFrameServer server(o);
        OpenResult first = server.Open(script);
        ASSERT_EQ(first.Failure, OpenFailure::None) << first.Detail;
        EXPECT_EQ(first.UsedBackend, Backend::Builtin);
        EXPECT_THAT(first.Notice,
                    testing::StartsWith("AviSynth+ was found but does not load: " + broken));
        EXPECT_THAT(first.Notice, testing::EndsWith("; the built-in engine serves instead"));
        notice = first.Notice;
        EXPECT_THROW(first.Reader->Frame(1), WorkerStopped);
        OpenResult again = server.Open(script);
        ASSERT_EQ(again.Failure, OpenFailure::None) << again.Detail;
        EXPECT_EQ(server.WorkerStarts(), 2);
        EXPECT_EQ(again.Notice, "");
        EXPECT_EQ(server.BackendNotice(), "");
    }
    {
        // Asked before anything is opened, as the start-up asks.
        WorkerFrameServer server(o);
        EXPECT_EQ(server.BackendNotice(), notice);
        EXPECT_EQ(server.Open(script).Notice, "");
    }
    {
        // Told by another server's worker already.
        WorkerFrameServer server(o);
        // MarkTold with the same text counts it as already told, so Open gives no notice.
        server.MarkTold(notice);
        OpenResult r = server.Open(script);
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        EXPECT_EQ(r.Notice, "");
    }
}

// An unstartable worker path comes back as an opening failure naming that path, not as an
// exception.
TEST(WorkerFrameServerTest, AMissingWorkerProgramIsAnOpeningFailureNamingIt) {
    WorkerFrameServer worker(Options("/nonexistent/tovalis-worker"));
    OpenResult r = worker.Open(WriteScript("any.avs", "ColorBars()"));
    EXPECT_EQ(r.Failure, OpenFailure::CantLoad);
    EXPECT_EQ(r.Detail,
              "the frame server program /nonexistent/tovalis-worker could not be started");
}

// The worker would hang at frame 5, but no frame is asked for. Leaving the scope destroys the
// reader and then the server, and the worker process must be gone afterwards.
TEST(WorkerFrameServerTest, NoWorkerOutlivesTheServerAndItsReaders) {
    int pid = 0;
    {
        WorkerFrameServer worker(Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "hang:5"}));
        OpenResult r = worker.Open(WriteScript("gone.avs", "ColorBars(64, 48, \"RGB32\")"));
        ASSERT_TRUE(r.Reader);
        pid = worker.WorkerProcessId();
        EXPECT_GT(pid, 0);
    }
    EXPECT_TRUE(ProcessGone(pid));
}

// The fault is at stream frame 1. DisplayFrame must record the stop message and draw nothing, and
// the next frame clears the error and draws exactly once from a fresh worker.
TEST(WorkerFrameServerTest, ThePreviewReaderShowsTheStopAndThenTheNextFrame) {
    WorkerFrameServer worker(Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", "segv:1"}));
    // The view is fixed at the clip's 64x48 size and only counts DrawImage calls.
    struct View : IFrameView {
        int ViewWidth() const override { return 64; }
        int ViewHeight() const override { return 48; }
        void DrawImage(const FrameImage&, int, int, int, int) override { ++draws; }
        void Refresh() override {}
        int draws = 0;
    } view;
    clsAviFile avi(worker);
    avi.SetFilename(WriteScript("preview.avs", "ColorBars(64, 48, \"RGB32\")"));
    avi.SetCtlView(&view);
    ASSERT_EQ(avi.OpenAVIFile(), "");
    avi.SetCurFrame(2); // frame 1 of the stream
    avi.DisplayFrame();
    EXPECT_EQ(avi.LastDrawError(),
              "the frame server stopped: segmentation fault while serving frame 1");
    EXPECT_EQ(view.draws, 0);
    avi.SetCurFrame(3);
    avi.DisplayFrame();
    EXPECT_EQ(avi.LastDrawError(), "");
    EXPECT_EQ(view.draws, 1);
}

} // namespace
} // namespace tov

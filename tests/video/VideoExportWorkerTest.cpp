// The export reading its script through the frame-server worker, as the windows do: the
// same file as in-process serving, and a worker that crashes or hangs mid-export ends the
// export with the reason, naming the script, with no partial file.
#include "video/VideoExport.h"

#include "app/AppTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "support/ReadBack.h"
#include "video/WorkerFrameServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tov::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class VideoExportWorkerTest : public testing::Test {
protected:
    // A frame gets a generous time: tests running side by side on a loaded machine must not
    // read as a hang. The hang case shortens it.
    WorkerOptions Options(const std::string& program, std::vector<std::string> extra = {},
                          std::chrono::milliseconds frameTimeout = std::chrono::seconds(15)) {
        WorkerOptions o;
        o.WorkerPath = program;
        o.Server.Choice = Backend::Builtin;
        o.Server.IndexFolder = dir / "index";
        o.FrameTimeout = frameTimeout;
        o.ExtraArguments = std::move(extra);
        return o;
    }
    std::string Script() {
        return dir.Write(
            "avs/tov - Temp.avs",
            GeneratedScript({"v1 = ColorBars( 96, 64, \"YV12\")", "v2 = Trim( v1, 0, 19)"}, "v2"));
    }
    bool AnyPartFile() {
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            if (e.path().filename().string().find(".part-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    TempDir dir;
};

TEST_F(VideoExportWorkerTest, WritesWhatInProcessServingWrites) {
    std::string script = Script();
    WorkerFrameServer worker(Options(TOVALIS_WORKER_PATH));
    FrameServerOptions local;
    local.Choice = Backend::Builtin;
    local.IndexFolder = dir / "index";
    FrameServer direct(local);
    ExportResult viaWorker = ExportScript(worker, script, {dir / "worker.avi", "ffv1", {}}, {});
    ExportResult inProcess = ExportScript(direct, script, {dir / "direct.avi", "ffv1", {}}, {});
    ASSERT_EQ(viaWorker.Outcome, ExportOutcome::Written) << viaWorker.Reason;
    ASSERT_EQ(inProcess.Outcome, ExportOutcome::Written) << inProcess.Reason;
    ReadBack a = Read(dir / "worker.avi");
    ReadBack b = Read(dir / "direct.avi");
    EXPECT_EQ(a.frames, 20);
    EXPECT_EQ(a.width, 96);
    EXPECT_EQ(a.planes, b.planes);
}

TEST_F(VideoExportWorkerTest, AWorkerThatStopsMidwayEndsTheExportNamingTheScript) {
    struct Case {
        std::string fault;
        std::string says;
        std::chrono::milliseconds timeout;
    };
    for (const Case& c :
         {Case{"segv:7", "segmentation fault while serving frame 7", std::chrono::seconds(15)},
          Case{"hang:7", "no answer within", std::chrono::seconds(2)}}) {
        std::string script = Script();
        WorkerFrameServer worker(
            Options(TOVALIS_FAULT_WORKER_PATH, {"--fault", c.fault}, c.timeout));
        ExportResult r = ExportScript(worker, script, {dir / "stopped.avi", "mpeg4", {}}, {});
        EXPECT_EQ(r.Outcome, ExportOutcome::Failed) << c.fault;
        EXPECT_EQ(r.FailedFile, script);
        EXPECT_THAT(r.Reason, HasSubstr(c.says));
        EXPECT_FALSE(fs::exists(dir / "stopped.avi"));
        EXPECT_FALSE(AnyPartFile());
        // The next export through the same server is served by a fresh worker.
        ExportResult again = ExportScript(worker, Script(), {dir / "again.avi", "ffv1", {}},
                                          [](int) { return true; });
        EXPECT_EQ(again.Outcome, ExportOutcome::Failed) << "the fault worker fails at 7 again";
        EXPECT_GE(worker.WorkerStarts(), 2);
    }
}

} // namespace
} // namespace tov::test

// The workplace kept between runs: written after changes at most once a second, off the
// gesture (the schedule and the writer thread), placed back as it stood, removed by the clean
// end, kept aside when declined.
#include "app/RecoveryKeeper.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "graph/IFilterIcon.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::GraphTest;
using test::TempFolder;

class RecoveryKeeperTest : public GraphTest {
protected:
    RecoveryKeeperTest()
        : folder("recovery"), keeper(
                                  wp, folder.Path(),
                                  [this](int ms, std::function<void()> write) {
                                      delays.push_back(ms);
                                      due.push_back(std::move(write));
                                  },
                                  [this] { return now; }) {}

    // Runs what the event loop would have run by now.
    void RunDue() {
        auto pending = std::move(due);
        due.clear();
        for (auto& write : pending) {
            write();
        }
    }
    void Advance(int ms) { now += std::chrono::milliseconds(ms); }
    std::string RunScript(clsWorkplace& w) {
        clsFilter* r = w.GetTargetFilter(*w.OutputFilter().InputList().front());
        return r == nullptr ? std::string() : w.AssembleScript(*r, w.OutputFilter());
    }

    TempFolder folder;
    RecoveryKeeper::Clock::time_point now{std::chrono::hours(1)};
    std::vector<int> delays;
    std::vector<std::function<void()>> due;
    RecoveryKeeper keeper;
};

TEST_F(RecoveryKeeperTest, ChangesAreWrittenAtMostOnceASecond) {
    // Each step: milliseconds later, changes made, then whether the loop runs what is due.
    struct Step {
        int later;
        int changes;
        bool run;
        std::vector<int> delays; // asked of the schedule so far
        int writes;              // files written so far
    };
    const Step steps[] = {
        {0, 3, false, {0}, 0},        // three changes in one gesture: one write asked
        {0, 0, true, {0}, 1},         // written from the loop
        {300, 2, false, {0, 700}, 1}, // too soon after: asked for when the second is up
        {700, 0, true, {0, 700}, 2},  {2500, 1, true, {0, 700, 0}, 3},
        {0, 0, true, {0, 700, 0}, 3}, // nothing new: nothing asked, nothing written
    };
    Place("ColorBars");
    for (const Step& s : steps) {
        Advance(s.later);
        for (int i = 0; i < s.changes; ++i) {
            keeper.Changed();
        }
        if (s.run) {
            RunDue();
            keeper.Flush();
        }
        EXPECT_EQ(delays, s.delays);
        EXPECT_EQ(keeper.Writes(), s.writes);
    }
    EXPECT_EQ(keeper.LastError(), "");
}

TEST_F(RecoveryKeeperTest, TheKeptWorkplaceIsPlacedBackAsItStood) {
    clsFilter& bars = Place("ColorBars", 40, 50);
    clsFilter& blur = Place("Blur", 60, 200);
    clsFilter& layer = Place("Layer", 300, 120);
    clsFilter& version = Place("Version", 320, 20);
    Link(bars, blur);
    Link(blur, layer, "Child1");
    Link(version, layer, "Child3");
    Link(layer, wp.OutputFilter());
    blur.Params().Item("amount")->Value = "Width()/640.0";
    // Not connected to anything that runs: kept all the same.
    Place("Sharpen", 500, 400);
    keeper.Changed();
    RunDue();
    keeper.Flush();
    ASSERT_TRUE(keeper.Found());

    HeadlessIconArray icons2;
    clsWorkplace second(icons2, nullptr);
    second.SetSourceControl(icons2.Icon0());
    second.Init();
    RecoveryKeeper again(second, folder.Path(), [](int, std::function<void()>) {});
    EXPECT_EQ(again.Restore(10, 300), 5);
    EXPECT_EQ(RunScript(second), RunScript(wp));
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (clsWorkplace* w : {&wp, &second}) {
        auto& out = w == &wp ? before : after;
        for (const auto& f : w->Filters()) {
            out.push_back(f->ObjectName + "@" + std::to_string(f->Control().Left()) + "," +
                          std::to_string(f->Control().Top()));
        }
        std::sort(out.begin(), out.end());
    }
    EXPECT_EQ(after, before);
    EXPECT_NE(RunScript(second).find("Width()/640.0"), std::string::npos);
}

TEST_F(RecoveryKeeperTest, TheCleanEndRemovesTheFileAndWritesNoMore) {
    Place("ColorBars");
    keeper.Changed();
    RunDue();
    keeper.Flush();
    EXPECT_TRUE(fs::exists(keeper.Path()));
    EXPECT_EQ(fs::path(keeper.Path()).filename(), "tov - Recovery.xml");
    keeper.Changed();
    keeper.CleanEnd();
    RunDue();
    keeper.Flush();
    EXPECT_FALSE(fs::exists(keeper.Path()));
}

TEST_F(RecoveryKeeperTest, DeclinedTheFileIsKeptAsideUnderItsDateAndNeverOverwritten) {
    WriteFileAtomic(keeper.Path(), "first");
    const std::string aside = keeper.KeepAside();
    const std::string name = fs::path(aside).filename().string();
    // "tov - Recovery (2026-12-14 17-05-09).xml"
    EXPECT_EQ(name.rfind("tov - Recovery (", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("tov - Recovery (YYYY-MM-DD hh-mm-ss).xml").size()) << name;
    EXPECT_EQ(name.find(':'), std::string::npos);
    WriteFileAtomic(keeper.Path(), "second");
    const std::string second = keeper.KeepAside();
    EXPECT_NE(second, aside);
    EXPECT_EQ(ReadFileWhole(aside), "first");
    EXPECT_EQ(ReadFileWhole(second), "second");
    EXPECT_FALSE(keeper.Found());
}

TEST_F(RecoveryKeeperTest, AFileThatDoesNotReadIsKeptAsideAndThePlaceLeftAsItWas) {
    for (const char* text : {"<not closed", "<a/>", "<x><objects><graph/></objects></x>"}) {
        WriteFileAtomic(keeper.Path(), text);
        EXPECT_THROW(keeper.Restore(0, 0), Error) << text;
        EXPECT_FALSE(keeper.Found()) << text;
        EXPECT_EQ(wp.Filters().Count(), 1u) << text;
    }
}

TEST_F(RecoveryKeeperTest, AFailedWriteIsReportedAndTheNextOneTriesAgain) {
    // A folder where the file should go stands for a disk that takes nothing.
    fs::create_directories(keeper.Path());
    Place("ColorBars");
    keeper.Changed();
    RunDue();
    keeper.Flush();
    EXPECT_NE(keeper.LastError(), "");
    fs::remove(keeper.Path());
    Advance(1000);
    keeper.Changed();
    RunDue();
    keeper.Flush();
    EXPECT_EQ(keeper.LastError(), "");
    EXPECT_TRUE(keeper.Found());
}

} // namespace
} // namespace tov

#pragma once
// Keeps the workplace as a graph file, "tov - Recovery.xml" beside the settings, so that a
// run that ends without its clean end (a crash, a kill, a power cut) loses nothing: the next
// start finds the file and offers to place it again. After every change the file is written
// again, at most once a second. The gesture that changed the graph only marks the keeper
// dirty; the graph is put into text later, from the event loop, and a thread of the keeper's
// own writes the file (atomically, synced), so no gesture waits for the disk.
#include "graph/GraphEdits.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tov {

class clsWorkplace;

inline constexpr const char* RecoveryFileName = "tov - Recovery.xml";

class RecoveryKeeper : public IGraphEditObserver {
public:
    using Clock = std::chrono::steady_clock;
    // Runs the function once after that many milliseconds, from the event loop.
    using Schedule = std::function<void(int milliseconds, std::function<void()>)>;

    // now: the clock, for tests; none: the steady clock.
    RecoveryKeeper(clsWorkplace& workplace, std::string programFolder, Schedule schedule,
                   std::function<Clock::time_point()> now = {});
    ~RecoveryKeeper() override;
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    static std::string PathIn(const std::string& programFolder);
    const std::string& Path() const { return path_; }

    // The workplace changed: the file is written again within a second. Cheap; call it from
    // any change that does not come through GraphEdits.
    void Changed();
    void Edited(const GraphEdit&) override { Changed(); }

    // Whether a run before left its file behind.
    bool Found() const;
    // Places the kept workplace with its top filter at (x, y), each filter where it stood.
    // Throws Error when the file cannot be read or placed; it is then kept aside, so that the
    // next start does not ask again. Returns how many filters were placed.
    int Restore(int x, int y);
    // Renames the file to "tov - Recovery (date).xml" beside it (the user declined). Returns
    // the new path; throws FileError.
    std::string KeepAside();

    // The clean end: no more writes, and the file goes.
    void CleanEnd();
    // Waits until the file holds the last change handed to the writer (for tests and tools).
    void Flush();
    // The last failure to write the file, empty when the last write went well.
    std::string LastError() const;
    // How many times the file was written.
    int Writes() const;

private:
    void WriteDue();
    void WriterLoop();

    clsWorkplace& wp_;
    std::string programFolder_;
    std::string path_;
    Schedule schedule_;
    std::function<Clock::time_point()> now_;
    bool dirty_ = false;
    bool scheduled_ = false;
    bool ended_ = false;
    std::optional<Clock::time_point> lastWrite_;

    // Shared with the writer thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<std::string> next_;
    bool busy_ = false;
    bool stop_ = false;
    std::string lastError_;
    int writes_ = 0;
    std::thread writer_;
};

} // namespace tov

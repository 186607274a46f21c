#pragma once
// A few threads that share one picture's rows: a filter's loop over rows is split into as many
// bands as there are cores and run at once, the caller taking the first band. Frames are still
// pulled one at a time; only the work inside a frame is shared.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tov::engine {

class RowWorkers {
public:
    // threads: the bands a loop is split into (1: everything on the caller's thread).
    explicit RowWorkers(int threads);
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls body(first, last) for bands that together cover [0, rows), and returns when all
    // are done. Small jobs stay on the caller's thread. An exception in a band is rethrown.
    void Run(int rows, const std::function<void(int, int)>& body);

    // Like Run over the planes of one picture in a single hand-over: each band takes the same
    // share of every plane's rows (planeRows[0] sets the bands), and body(plane, first, last)
    // is called for each plane of it.
    void RunPlanes(const std::vector<int>& planeRows,
                   const std::function<void(int, int, int)>& body);

private:
    void Work(std::size_t index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int, int)>* body_ = nullptr;
    std::vector<std::pair<int, int>> bands_;
    std::size_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

} // namespace tov::engine

#include "engine/RowWorkers.h"

#include <algorithm>

namespace tov::engine {

namespace {

// Below this many rows the hand-over costs more than it saves.
constexpr int kMinRowsToShare = 64;

} // namespace

RowWorkers::RowWorkers(int threads) {
    for (int i = 1; i < std::max(threads, 1); ++i) {
        workers_.emplace_back([this, i] { Work(static_cast<std::size_t>(i)); });
    }
}

RowWorkers::~RowWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void RowWorkers::Run(int rows, const std::function<void(int, int)>& body) {
    const int bands = std::min(Threads(), std::max(1, rows / kMinRowsToShare));
    if (bands <= 1) {
        body(0, rows);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bands_.assign(static_cast<std::size_t>(Threads()), {0, 0});
        for (int b = 0; b < bands; ++b) {
            bands_[static_cast<std::size_t>(b)] = {rows * b / bands, rows * (b + 1) / bands};
        }
        body_ = &body;
        pending_ = Threads() - 1;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr mine;
    try {
        body(bands_[0].first, bands_[0].second);
    } catch (...) {
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    body_ = nullptr;
    if (mine) {
        std::rethrow_exception(mine);
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void RowWorkers::RunPlanes(const std::vector<int>& planeRows,
                           const std::function<void(int, int, int)>& body) {
    if (planeRows.empty() || planeRows[0] <= 0) {
        return;
    }
    const long long reference = planeRows[0];
    Run(planeRows[0], [&](int first, int last) {
        for (std::size_t p = 0; p < planeRows.size(); ++p) {
            const long long rows = planeRows[p];
            const int from = static_cast<int>(first * rows / reference);
            const int to = static_cast<int>(last * rows / reference);
            if (to > from) {
                body(static_cast<int>(p), from, to);
            }
        }
    });
}

void RowWorkers::Work(std::size_t index) {
    std::size_t seen = 0;
    for (;;) {
        std::pair<int, int> band;
        const std::function<void(int, int)>* body = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) {
                return;
            }
            seen = generation_;
            band = bands_[index];
            body = body_;
        }
        std::exception_ptr failure;
        if (band.second > band.first) {
            try {
                (*body)(band.first, band.second);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure && !failure_) {
                failure_ = failure;
            }
            if (--pending_ == 0) {
                done_.notify_one();
            }
        }
    }
}

} // namespace tov::engine

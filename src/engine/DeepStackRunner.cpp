/*
 * Hands one function at a time to a single worker thread and waits for it to finish. Run publishes
 * a pointer to the work under mutex_ and waits on done_. Loop wakes on wake_, runs the work
 * without holding the lock, then posts finished_ and any exception back. callers_ keeps a second
 * caller from overwriting work_ while the first waits.
 */
#include "engine/DeepStackRunner.h"

namespace tov::engine {

DeepStackRunner::DeepStackRunner(std::size_t stackBytes) {
    Start(stackBytes);
}

DeepStackRunner::~DeepStackRunner() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // stop_ is set under the lock, so Loop's wait is sure to see it before the thread is joined.
    Join();
}

void DeepStackRunner::Run(const std::function<void()>& work) {
    // Work nested in other work runs at once, because waiting for the thread from the thread
    // itself would never end.
    if (OnThread()) {
        work();
        return;
    }
    std::lock_guard<std::mutex> one(callers_);
    std::unique_lock<std::mutex> lock(mutex_);
    // The pointer stays valid because the caller does not return until finished_ is set.
    work_ = &work;
    finished_ = false;
    wake_.notify_all();
    done_.wait(lock, [this] { return finished_; });
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void DeepStackRunner::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || work_ != nullptr; });
        if (stop_) {
            return;
        }
        const std::function<void()>* work = work_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*work)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        work_ = nullptr;
        finished_ = true;
        done_.notify_all();
    }
}

} // namespace tov::engine

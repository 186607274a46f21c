#pragma once
// One thread with a large stack on which the built-in engine does its work. Frames are pulled
// through the filter graph by recursion, one level per filter, and a graph is torn down the
// same way; on the caller's own stack a chain of tens of thousands of filters would overflow
// it. Calls are run one at a time, in order, which also keeps the engine single-threaded
// whatever thread asks.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace tov::engine {

class DeepStackRunner {
public:
    // Starts the thread; throws Error when the system refuses it.
    explicit DeepStackRunner(std::size_t stackBytes);
    ~DeepStackRunner();
    DeepStackRunner(const DeepStackRunner&) = delete;
    DeepStackRunner& operator=(const DeepStackRunner&) = delete;

    // Runs the work on the thread and waits for it; its exception is rethrown here. Work
    // started from the thread itself runs at once.
    void Run(const std::function<void()>& work);

    // The thread's body, entered by the platform's thread start.
    void Loop();

private:
    // The platform's part (LinuxDeepStackRunner.cpp).
    struct Thread;
    struct ThreadDeleter {
        void operator()(Thread* t) const;
    };
    void Start(std::size_t stackBytes);
    bool OnThread() const;
    void Join();

    std::mutex callers_; // one caller at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* work_ = nullptr;
    std::exception_ptr failure_;
    bool finished_ = false;
    bool stop_ = false;
    std::unique_ptr<Thread, ThreadDeleter> thread_;
};

} // namespace tov::engine

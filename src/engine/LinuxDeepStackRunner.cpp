// The engine's deep-stack thread on Linux: a POSIX thread with its stack size set. The stack
// is reserved address space; only the pages a deep chain touches are ever backed by memory.
#include "base/Errors.h"
#include "engine/DeepStackRunner.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace tov::engine {

struct DeepStackRunner::Thread {
    pthread_t handle{};
};

namespace {

void* Enter(void* runner) {
    static_cast<DeepStackRunner*>(runner)->Loop();
    return nullptr;
}

} // namespace

void DeepStackRunner::ThreadDeleter::operator()(Thread* t) const {
    delete t;
}

void DeepStackRunner::Start(std::size_t stackBytes) {
    thread_.reset(new Thread());
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    const int rc = pthread_create(&thread_->handle, &attributes, Enter, this);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        thread_.reset();
        throw Error("the built-in engine cannot start its worker thread: " +
                    std::string(std::strerror(rc)));
    }
}

bool DeepStackRunner::OnThread() const {
    return thread_ && pthread_equal(pthread_self(), thread_->handle) != 0;
}

void DeepStackRunner::Join() {
    if (thread_) {
        pthread_join(thread_->handle, nullptr);
    }
}

} // namespace tov::engine

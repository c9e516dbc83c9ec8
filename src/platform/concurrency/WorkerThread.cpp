#include "platform/concurrency/WorkerThread.h"

#include <mutex>

namespace platform::concurrency {

WorkerThread::WorkerThread(std::function<void(std::stop_token)> body)
    : thread_([this, body = std::move(body), token = source_.get_token()] {
          started_.wait();
          body(token);
      }) {
    id_ = thread_.get_id();
    started_.count_down();
}

WorkerThread::~WorkerThread() {
    if (isCurrentThread()) {
        source_.request_stop();
        if (thread_.joinable()) thread_.detach();
        return;
    }
    stop();
}

std::shared_ptr<void> WorkerThread::waitingHandle(std::shared_ptr<WorkerThread> worker, bool stop) {
    struct Waiting {
        Waiting(std::shared_ptr<WorkerThread> worker, bool stop) : worker(std::move(worker)), stop(stop) {}
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        std::shared_ptr<WorkerThread> worker;
        bool stop;
        ~Waiting() {
            if (stop) worker->requestStop();
            worker->join();
        }
    };
    return std::make_shared<Waiting>(std::move(worker), stop);
}

void WorkerThread::stop() {
    source_.request_stop();
    join();
}

void WorkerThread::join() {
    if (isCurrentThread()) return;
    std::call_once(joined_, [this] {
        if (thread_.joinable()) thread_.join();
    });
}

}  // namespace platform::concurrency

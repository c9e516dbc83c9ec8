#pragma once

#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform::concurrency {

// A thread running one body with a stop token of its own. Stopping it from any other thread
// waits for the body to end; from the thread itself (a handler the body set off) it only
// requests the stop, since a thread cannot wait for itself. Destroying it stops it the same way,
// and detaches when destroyed on its own thread.
class WorkerThread {
public:
    // Starts the body at once; throws std::system_error when no thread can be started.
    explicit WorkerThread(std::function<void(std::stop_token)> body);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void requestStop() { source_.request_stop(); }
    // Requests the stop and, off the worker's own thread, waits until the body has ended.
    void stop();
    // Waits for the body to end without asking it to stop (off the worker's own thread).
    void join();

    bool isCurrentThread() const { return std::this_thread::get_id() == id_; }

    // While alive, keeps the worker; when released, waits for the body to end (or, with `stop`,
    // stops it first). Handed to the owners that must not outlive the thread, such as the readers
    // of what it produces.
    static std::shared_ptr<void> waitingHandle(std::shared_ptr<WorkerThread> worker, bool stop);

private:
    std::stop_source source_;
    // Holds the body back until id_ is set, which it may read through a handler.
    std::latch started_{1};
    std::thread thread_;
    std::thread::id id_;
    std::once_flag joined_;
};

}  // namespace platform::concurrency

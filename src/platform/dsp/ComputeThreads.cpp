#include "platform/dsp/ComputeThreads.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RAVIK_PAUSE() _mm_pause()
#else
#define RAVIK_PAUSE() std::this_thread::yield()
#endif

namespace platform::dsp {

namespace {

constexpr std::size_t maxThreads = 256;
// How long a pool thread stays awake after its last loop: long enough to bridge the serial
// stretches between the loops of one prediction (a thread put to sleep there joins the next loop
// late, and a loop waits for its last piece), short enough that nothing spins between
// predictions. It spins first and then yields its processor between looks, so that on a busy
// machine the threads it shares processors with (a loop's other pieces among them) run, while
// it stays ready for the next loop without a wake-up.
constexpr auto spinTime = std::chrono::microseconds(20);
constexpr auto awakeTime = std::chrono::milliseconds(5);
// A gap between two looks of a waiting thread this long means it was taken off its processor.
constexpr auto offProcessor = std::chrono::microseconds(50);

std::size_t onlineProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Region {
    void (*run)(void*, std::size_t, std::size_t) = nullptr;
    void* context = nullptr;
    std::size_t count = 0, pieces = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};  // tickets pool threads took and are done with
    std::atomic<bool> failed{false};
    std::exception_ptr error;

    // Runs pieces until none is left.
    void work() {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= pieces) return;
            try {
                run(context, i * count / pieces, (i + 1) * count / pieces);
            } catch (...) {
                if (!failed.exchange(true)) error = std::current_exception();
                next.store(pieces, std::memory_order_relaxed);
            }
        }
    }
};

thread_local int scopeDepth = 0;
thread_local bool insideRegion = false;

// A loop hands pool threads tickets to its region through slots that threads take by exchanging
// them for null, and takes back the ones none took the same way: no lock is held on the way in
// or out of a loop, so neither the loop's caller nor a pool thread ever waits for another to
// leave one. A lock and condition serve only threads that have been idle long enough to sleep.
class Pool {
public:
    static Pool& instance() {
        static Pool* pool = new Pool();  // never destroyed: threads may outlive static destruction
        return *pool;
    }

    std::size_t budget() const { return budget_.load(std::memory_order_relaxed); }
    void setBudget(std::size_t threads) {
        budget_.store(std::clamp<std::size_t>(threads == 0 ? onlineProcessors() : threads, 1, maxThreads), std::memory_order_relaxed);
    }
    void enter() { busy_.fetch_add(1, std::memory_order_relaxed); }
    void leave() { busy_.fetch_sub(1, std::memory_order_relaxed); }

    void parallelFor(std::size_t count, std::size_t grain, void (*run)(void*, std::size_t, std::size_t), void* context) {
        if (count == 0) return;
        const std::size_t budget = this->budget();
        const std::size_t pieces = std::min(count / std::max<std::size_t>(grain, 1), 8 * budget);
        if (pieces <= 1 || budget <= 1 || insideRegion) return run(context, 0, count);

        const bool counted = scopeDepth == 0;
        if (counted) enter();
        const std::size_t helpers = recruit(std::min(pieces - 1, budget - 1), budget);
        if (helpers == 0) {
            if (counted) leave();
            insideRegion = true;
            try {
                run(context, 0, count);
            } catch (...) {
                insideRegion = false;
                throw;
            }
            insideRegion = false;
            return;
        }
        Region region;
        region.run = run;
        region.context = context;
        region.count = count;
        region.pieces = pieces;
        post(&region, helpers);
        insideRegion = true;
        region.work();
        insideRegion = false;
        const std::size_t taken = helpers - withdraw(&region);
        // Threads that took a ticket are at most one piece from done.
        for (int spins = 0; region.finished.load(std::memory_order_acquire) < taken; ++spins) {
            if (spins < 4096) {
                RAVIK_PAUSE();
            } else {
                std::this_thread::yield();
            }
        }
        if (counted) leave();
        if (region.error) std::rethrow_exception(region.error);
    }

private:
    Pool() { setBudget(0); }

    // Takes up to `wanted` places in the budget for pool threads.
    std::size_t recruit(std::size_t wanted, std::size_t budget) {
        std::size_t busy = busy_.load(std::memory_order_relaxed);
        for (;;) {
            const std::size_t free = budget > busy ? budget - busy : 0;
            const std::size_t take = std::min(wanted, free);
            if (take == 0) return 0;
            if (busy_.compare_exchange_weak(busy, busy + take, std::memory_order_relaxed)) return take;
        }
    }

    void post(Region* region, std::size_t tickets) {
        if (started_.load(std::memory_order_acquire) + 1 < budget()) startThreads(budget());
        // Counted first, so that the count is never below the tickets in the slots; tickets never
        // outnumber the budget's places, so there are always free slots.
        queued_.fetch_add(tickets, std::memory_order_seq_cst);
        std::size_t placed = 0;
        for (std::size_t i = 0; placed < tickets; ++i) {
            Region* empty = nullptr;
            if (slots_[i].compare_exchange_strong(empty, region, std::memory_order_release, std::memory_order_relaxed)) {
                ++placed;
                for (std::size_t used = used_.load(std::memory_order_relaxed); used < i + 1;)
                    used_.compare_exchange_weak(used, i + 1, std::memory_order_relaxed);
            }
        }
        // A thread going to sleep counts itself before it looks for tickets once more, so either
        // it sees these or it is counted here.
        const std::size_t sleeping = sleeping_.load(std::memory_order_seq_cst);
        if (sleeping == 0) return;
        { std::lock_guard lock(mutex_); }
        for (std::size_t i = 0; i < std::min(sleeping, tickets); ++i) available_.notify_one();
    }

    // Takes back the region's tickets no pool thread took, and their budget places; returns how many.
    std::size_t withdraw(Region* region) {
        std::size_t removed = 0;
        const std::size_t used = used_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < used; ++i) {
            Region* mine = region;
            if (slots_[i].load(std::memory_order_relaxed) == region &&
                slots_[i].compare_exchange_strong(mine, nullptr, std::memory_order_relaxed))
                ++removed;
        }
        if (removed > 0) {
            queued_.fetch_sub(removed, std::memory_order_relaxed);
            busy_.fetch_sub(removed, std::memory_order_relaxed);
        }
        return removed;
    }

    void startThreads(std::size_t budget) {
        std::lock_guard lock(mutex_);
        while (threads_.size() + 1 < budget) threads_.emplace_back([this] { work(); });
        started_.store(threads_.size(), std::memory_order_release);
    }

    Region* claim() {
        if (queued_.load(std::memory_order_relaxed) == 0) return nullptr;
        const std::size_t used = used_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < used; ++i) {
            if (slots_[i].load(std::memory_order_relaxed) == nullptr) continue;
            if (Region* r = slots_[i].exchange(nullptr, std::memory_order_acquire)) {
                queued_.fetch_sub(1, std::memory_order_relaxed);
                return r;
            }
        }
        return nullptr;
    }

    // Looks for tickets until awakeTime has passed, spinning and then yielding the processor between
    // looks. A look that comes long after the one before means the thread was off its processor:
    // others want it, so the thread sleeps rather than keep taking turns with them (on a machine with
    // fewer processors than busy threads, staying awake would take time from the loops themselves).
    bool stayAwake() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto last = start;
        bool spinning = true;
        for (unsigned i = 1;; ++i) {
            if (queued_.load(std::memory_order_relaxed) > 0) return true;
            if (spinning) {
                RAVIK_PAUSE();
                if (i % 64 != 0) continue;
            } else {
                sched_yield();
            }
            const auto now = Clock::now();
            if (now - last > offProcessor || now - start > awakeTime) return false;
            spinning = now - start < spinTime;
            last = now;
        }
    }

    void work() {
        insideRegion = true;  // loops inside a piece run on the pool thread alone
        for (;;) {
            if (Region* r = claim()) {
                r->work();
                busy_.fetch_sub(1, std::memory_order_relaxed);
                r->finished.fetch_add(1, std::memory_order_release);  // r may be gone after this
                continue;
            }
            if (stayAwake()) continue;
            std::unique_lock lock(mutex_);
            sleeping_.fetch_add(1, std::memory_order_seq_cst);
            available_.wait(lock, [&] { return queued_.load(std::memory_order_seq_cst) > 0; });
            sleeping_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    std::atomic<std::size_t> budget_{1};
    std::atomic<std::size_t> busy_{0};
    std::array<std::atomic<Region*>, maxThreads> slots_{};
    std::atomic<std::size_t> used_{0};    // slots at or past this one were never used
    std::atomic<std::size_t> queued_{0};  // tickets in the slots, or about to be
    std::atomic<std::size_t> sleeping_{0};
    std::atomic<std::size_t> started_{0};
    std::mutex mutex_;  // guards threads_, and the sleep of idle threads
    std::condition_variable available_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::size_t computeThreadBudget() {
    return Pool::instance().budget();
}
void setComputeThreadBudget(std::size_t threads) {
    Pool::instance().setBudget(threads);
}

ComputeScope::ComputeScope() {
    if (scopeDepth++ == 0) Pool::instance().enter();
}
ComputeScope::~ComputeScope() {
    if (--scopeDepth == 0) Pool::instance().leave();
}

void detail::parallelFor(std::size_t count, std::size_t grain, void (*run)(void*, std::size_t, std::size_t), void* context) {
    Pool::instance().parallelFor(count, grain, run, context);
}

}  // namespace platform::dsp

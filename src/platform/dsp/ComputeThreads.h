#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// One pool of compute threads for the whole process, and the budget of threads that may compute
// at once (default: the processors this process may run on). Every caller of parallelFor shares
// the budget: a thread that runs predictions inside a ComputeScope counts against it, and a
// parallel loop recruits only the pool threads the budget has left, so callers on several
// threads never oversubscribe the processors between them. Pool threads stay awake briefly after
// a loop (so the next loop of the same computation finds them ready), spinning and then yielding
// their processor, and then sleep (at once when they find the processors busy).
namespace platform::dsp {

std::size_t computeThreadBudget();
// 0 restores the default. Loops already running keep the threads they have.
void setComputeThreadBudget(std::size_t threads);

// Counts the calling thread against the budget while it exists; scopes nest. A scope never
// waits: the budget holds back the pool threads a loop recruits, not the callers.
class ComputeScope {
public:
    ComputeScope();
    ~ComputeScope();
    ComputeScope(const ComputeScope&) = delete;
    ComputeScope& operator=(const ComputeScope&) = delete;
};

namespace detail {
void parallelFor(std::size_t count, std::size_t grain, void (*run)(void*, std::size_t, std::size_t), void* context);
}

// Calls body(begin, end) for disjoint ranges that cover [0, count), each of at least `grain`
// items (except a last, shorter one), on the calling thread and on the pool threads the budget
// allows; returns when every range has run. The first exception a range throws is rethrown
// here once all have stopped (ranges not yet started are skipped). A loop inside a range runs
// on its caller alone.
template <typename F>
void parallelFor(std::size_t count, std::size_t grain, F&& body) {
    using Body = std::remove_reference_t<F>;
    detail::parallelFor(
        count, grain, [](void* b, std::size_t begin, std::size_t end) { (*static_cast<Body*>(b))(begin, end); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace platform::dsp

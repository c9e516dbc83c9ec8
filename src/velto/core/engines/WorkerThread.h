#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "velto/core/Completion.h"

namespace velto {

// Runs blocking work (the speech package's calls) on a thread of its own and
// resumes the awaiting coroutine on its thread's event loop with the work's
// result or error. The work owns what it captures, so it may outlive the
// caller.
//
// Start it in a statement of its own and await the named task: a temporary
// with a destructor in the same expression as co_await is destroyed twice by
// the compiler (GCC 12).
//
//     auto loading = onWorkerThread([folder] { return load(folder); });
//     models = co_await std::move(loading);
template <class Work, class Result = std::invoke_result_t<Work&>>
QCoro::Task<Result> onWorkerThread(Work work) {
    auto completion = std::make_shared<Completion<Result>>();
    auto future = completion->future();
    std::thread([completion, work = std::move(work)]() mutable { completion->deliverOutcomeOf(work); }).detach();
    if constexpr (std::is_void_v<Result>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

}  // namespace velto

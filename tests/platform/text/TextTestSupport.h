#pragma once

#include <clocale>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace text_test {

// Sets a C locale category for the scope (the locale may be missing on the machine: the code
// under test must give the same result either way) and restores the previous one.
class ScopedLocale {
public:
    ScopedLocale(int category, const char* name) : category_(category) {
        const char* previous = std::setlocale(category, nullptr);
        saved_ = previous ? previous : "C";
        std::setlocale(category, name);
    }
    ~ScopedLocale() { std::setlocale(category_, saved_.c_str()); }

private:
    int category_;
    std::string saved_;
};

// Calls check(thread, iteration) from several threads at once; the number of calls that
// returned false.
inline int concurrentFailures(std::size_t threadCount, int iterations, const std::function<bool(std::size_t, int)>& check) {
    std::vector<int> failures(threadCount);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < iterations; ++i)
                if (!check(t, i)) ++failures[t];
        });
    for (auto& thread : threads) thread.join();
    int total = 0;
    for (int f : failures) total += f;
    return total;
}

}  // namespace text_test

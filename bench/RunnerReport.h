#pragma once

// What both sides of the encoder comparison print: every prediction's time and page faults, and
// over the predictions the processor time and context switches of the whole process, as one JSON
// line after the load time and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace runner {

inline std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The peak resident set of this program's image: unlike getrusage's, it does not start from the
// peak of the process that started it (the kernel carries that across exec).
inline double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

class Report {
public:
    void start() {
        getrusage(RUSAGE_SELF, &before_);
        if (times_.empty()) first_ = before_;
        start_ = now();
    }
    void stop() {
        times_.push_back(seconds(now() - start_) * 1000.0);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        faults_.push_back(after.ru_minflt + after.ru_majflt - before_.ru_minflt - before_.ru_majflt);
        last_ = after;
    }
    void print(double loadSeconds) const {
        auto list = [](const auto& values, std::size_t from) {
            std::string s = "[";
            for (std::size_t i = from; i < values.size(); ++i) s += (i > from ? ", " : "") + std::to_string(values[i]);
            return s + "]";
        };
        auto cpu = [](const rusage& u) {
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
        };
        double wall = 0;
        for (double t : times_) wall += t / 1000.0;
        const std::string line =
            "{\"load_s\": " + std::to_string(loadSeconds) + ", \"first_ms\": " + std::to_string(times_.empty() ? 0.0 : times_[0]) +
            ", \"times_ms\": " + list(times_, 1) + ", \"faults\": " + list(faults_, 0) + ", \"cpu_s\": " + std::to_string(cpu(last_) - cpu(first_)) +
            ", \"wall_s\": " + std::to_string(wall) + ", \"voluntary_switches\": " + std::to_string(last_.ru_nvcsw - first_.ru_nvcsw) +
            ", \"involuntary_switches\": " + std::to_string(last_.ru_nivcsw - first_.ru_nivcsw) +
            ", \"peak_mb\": " + std::to_string(peakResidentMegabytes()) + "}";
        std::puts(line.c_str());
    }

private:
    std::chrono::steady_clock::time_point start_;
    rusage before_{}, first_{}, last_{};
    std::vector<double> times_;
    std::vector<long> faults_;
};

}  // namespace runner

#include "PaneTiming.h"

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace bench {

Clock::time_point Clock::now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void sendKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void typeCharacter(QWidget* target, char c) {
    sendKey(target, QChar(c).toUpper().unicode(), QString(QChar(c)));
}

void settle() {
    QCoreApplication::sendPostedEvents();
}

void timeKeystrokes(benchmark::State& state, QWidget* field, Clock::time_point& written) {
    double store = 0;
    bool letter = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        written = start;
        if (letter)
            sendKey(field, Qt::Key_A, QStringLiteral("a"));
        else
            sendKey(field, Qt::Key_Backspace);
        letter = !letter;
        settle();
        const auto end = Clock::now();
        store += seconds(written - start);
        state.SetIterationTime(seconds(end - written));
    }
    state.counters["store_us"] = store * 1e6 / double(state.iterations());
}

std::int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
    return -1;
}

std::pair<long long, long long> figuresOfChild(benchmark::State& state, const std::string& argument) {
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + argument;
    long long first = -1, second = -1;
    for (auto _ : state) {
        FILE* child = ::popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lld %lld", &first, &second) != 2) state.SkipWithError("the memory child gave no figures");
        if (child) ::pclose(child);
    }
    return {first, second};
}

}  // namespace bench

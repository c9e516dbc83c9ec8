#include "PaneTiming.h"

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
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

namespace {

// Counts what the application delivers: every event, the paint events, and the
// window's passes (an update request or an expose) that painted. A pass paints
// and flushes within the delivery of the event that starts it.
class Deliveries : public QObject {
public:
    std::uint64_t events = 0;
    Drawn drawn;

    // Ends the pass under way, a frame when it painted.
    void closePass() {
        if (passOpen_ && drawn.paints > paintsAtPass_) ++drawn.frames;
        passOpen_ = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        ++events;
        switch (event->type()) {
            case QEvent::Paint:
                ++drawn.paints;
                break;
            case QEvent::UpdateRequest:
            case QEvent::Expose:
                closePass();
                passOpen_ = true;
                paintsAtPass_ = drawn.paints;
                break;
            default:
                break;
        }
        return false;
    }

private:
    bool passOpen_ = false;
    std::uint64_t paintsAtPass_ = 0;
};

Deliveries& deliveries() {
    // Never removed, as the application is never destroyed.
    static Deliveries* const counter = [] {
        auto* made = new Deliveries;
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    return *counter;
}

QWidget& paneWindow() {
    static QWidget* const window = [] {
        auto* made = new QWidget;
        auto* layout = new QVBoxLayout(made);
        layout->setContentsMargins(0, 0, 0, 0);
        return made;
    }();
    return *window;
}

}  // namespace

Drawn settle() {
    Deliveries& counter = deliveries();
    const Drawn before = counter.drawn;
    // What a turn delivers may post more (a layout its update request); the
    // bound is for something that posts itself again at every turn.
    for (int turn = 0; turn < 100; ++turn) {
        const std::uint64_t delivered = counter.events;
        QCoreApplication::processEvents();
        if (counter.events == delivered) break;
    }
    counter.closePass();
    return {counter.drawn.frames - before.frames, counter.drawn.paints - before.paints};
}

Drawing::~Drawing() {
    const double operations = double(std::max<std::uint64_t>(operations_, 1));
    state_.counters["frames"] = double(total_.frames) / operations;
    state_.counters["paints"] = double(total_.paints) / operations;
}

bool Drawing::settle() {
    const Drawn drawn = bench::settle();
    ++operations_;
    total_.frames += drawn.frames;
    total_.paints += drawn.paints;
    if (drawn.frames == 0) state_.SkipWithError("an operation drew nothing: its time would leave out the paint");
    return drawn.frames != 0;
}

void showInPaneWindow(QWidget& pane, QSize size) {
    QWidget& window = paneWindow();
    if (window.size() != size) window.resize(size);
    if (!window.isVisible()) {
        window.show();
        // An X server exposes the window a little later; offscreen, at the next turn.
        for (int i = 0; i < 2000 && !window.windowHandle()->isExposed(); ++i) {
            QCoreApplication::processEvents();
            if (!window.windowHandle()->isExposed()) QThread::msleep(1);
        }
        settle();
    }
    window.layout()->addWidget(&pane);
    pane.show();
}

void timeKeystrokes(benchmark::State& state, QWidget* field, Clock::time_point& written) {
    Drawing drawing(state);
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
        drawing.settle();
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

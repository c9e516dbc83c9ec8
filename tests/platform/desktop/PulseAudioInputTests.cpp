#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/PulseAudioInput.h"
#include "platform/desktop/PulseAudioServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using platform::desktop::PulseAudioInput;

namespace {

const char* const serverProgram = "/usr/bin/pulseaudio";

// A sound server of the test's own, whose only source is the monitor of a
// null sink. Its runtime folder, socket and state are private, so it neither
// sees nor disturbs any other server on the machine.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        const auto run = directory_.path() / "run";
        std::filesystem::create_directories(run);
        socket_ = (run / "native").string();
        environment_.set("HOME", directory_.path().string())
            .set("XDG_RUNTIME_DIR", run.string())
            .set("XDG_CONFIG_HOME", (directory_.path() / "config").string())
            .set("PULSE_STATE_PATH", (directory_.path() / "state").string())
            .set("PULSE_SERVER", "unix:" + socket_)
            .unset("DBUS_SESSION_BUS_ADDRESS");
        const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        pid_ = fork();
        if (pid_ == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(serverProgram, serverProgram, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "-L",
                  native.c_str(), "-L", "module-null-sink sink_name=quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PrivateSoundServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    // True once the server answers with its source.
    bool ready() const {
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (platform::desktop::defaultPulseAudioSource(std::chrono::milliseconds(500))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // A suspended sink's monitor delivers no data at all.
    void suspend(bool suspended) const {
        auto result = platform::desktop::ChildProcess::run({"/usr/bin/pactl", "suspend-sink", "quiet", suspended ? "1" : "0"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
    }

private:
    testsupport::TemporaryDirectory directory_;
    testsupport::ScopedEnvironment environment_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace

TEST(PulseAudioInput, StopReturnsWhetherTheSourceDeliversOrNot) {
    if (access(serverProgram, X_OK) != 0) GTEST_SKIP() << "no PulseAudio server installed";
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());

    for (bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended source" : "delivering source");
        server.suspend(suspended);
        std::mutex mutex;
        std::condition_variable delivered;
        int buffers = 0;
        std::uint32_t frames = 0;
        PulseAudioInput input;
        input.start(256, [&](const platform::audio::PcmBuffer& buffer) {
            std::lock_guard lock(mutex);
            frames = buffer.frameLength();
            ++buffers;
            delivered.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            bool any = delivered.wait_for(lock, std::chrono::milliseconds(suspended ? 300 : 20000), [&] { return buffers >= 2; });
            EXPECT_EQ(any, !suspended);
        }
        input.stop();  // the fault: this never returned while the source was silent
        std::lock_guard lock(mutex);
        if (!suspended) {
            EXPECT_EQ(frames, 256u);
        }
    }
}

TEST(PulseAudioInput, StartFailsWithoutAServer) {
    testsupport::TemporaryDirectory directory;
    testsupport::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:" + (directory.path() / "none").string());
    PulseAudioInput input;
    EXPECT_ANY_THROW(input.start(256, [](const platform::audio::PcmBuffer&) {}));
    input.stop();
}

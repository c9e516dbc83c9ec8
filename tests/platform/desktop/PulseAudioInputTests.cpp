#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/desktop/PulseAudioInput.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/PrivateSoundServer.h"

using platform::desktop::PulseAudioInput;

TEST(PulseAudioInput, StopReturnsWhetherTheSourceDeliversOrNot) {
    if (!testsupport::PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    testsupport::PrivateSoundServer server;
    ASSERT_TRUE(server.ready());

    for (bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended source" : "delivering source");
        server.pactl({"suspend-sink", "quiet", suspended ? "1" : "0"});  // a suspended sink's monitor delivers nothing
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

#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeStreamingManager.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "platform/audio/AudioFile.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TdtProgramModels.h"
#include "support/ml/TinyNemotron.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

namespace enginetest {

// A mono 16 kHz buffer holding the samples.
inline platform::audio::PcmBuffer monoBuffer(const std::vector<float>& samples, double rate = 16000) {
    platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(rate, 1), std::uint32_t(samples.size()));
    buffer.setFrameLength(std::uint32_t(samples.size()));
    buffer.assignChannel(0, samples.data(), std::uint32_t(samples.size()));
    return buffer;
}

inline void writeAudioFile(const std::filesystem::path& path, const platform::audio::PcmBuffer& buffer) {
    auto file = platform::audio::AudioFile::createForWriting(path, buffer.format());
    if (buffer.frameLength() > 0) file.write(buffer);
    file.close();
}

// Runs the event loop until the condition holds; fails the test after a
// generous time (work on other threads, never a timed behaviour).
inline bool processEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(60000)) {
            ADD_FAILURE() << "gave up waiting";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Makes fake streaming recognizers and keeps them for the test to script and inspect.
struct FakeManagers {
    std::vector<std::shared_ptr<FakeStreamingManager>> made;
    // Applied to each new one.
    std::function<void(FakeStreamingManager&)> setUp = [](FakeStreamingManager&) {};

    velto::StreamingManagerFactory factory() {
        return [this]() -> std::shared_ptr<korvane::StreamingAsrManager> {
            made.push_back(std::make_shared<FakeStreamingManager>());
            setUp(*made.back());
            return made.back();
        };
    }
    FakeStreamingManager& last() const { return *made.back(); }
};

// A private data home (where the models go) and a loopback model hub in place
// of the public one.
class PackageModels : public ::testing::Test {
protected:
    PackageModels() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        environment.set("XDG_DATA_HOME", home.path().string());
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // The tiny v3 model set with this vocabulary.
    void publishBatchModel(const std::map<int, std::string>& vocabulary) {
        testsupport::TemporaryDirectory source;
        hub.addFolder(korvane::remotePath(korvane::Repo::parakeetV3), tdttest::writeCodedModelSet(source.path(), vocabulary));
    }
    void publishStreamingModel(const tinynemotron::ModelSet& set) {
        testsupport::TemporaryDirectory source;
        set.writeTo(source.path());
        hub.addFolder(korvane::remotePath(korvane::Repo::nemotronStreaming1120), source.path(),
                      korvane::subdirectory(korvane::NemotronChunkSize::ms1120));
    }
    // What the presence test looks for, without a loadable model.
    void placeStreamingMarkers() const {
        const auto folder = velto::ParakeetStreamingEngine::modelCacheDirectory();
        std::filesystem::create_directories(folder / "encoder/encoder_int8.mlmodelc");
        std::ofstream(folder / "metadata.json") << "{}";
    }
    std::filesystem::path batchModelFolder() const { return home / "Korvane/Models/parakeet-tdt-0.6b-v3"; }
    std::vector<testsupport::HubRequest> fileRequests() const {
        std::vector<testsupport::HubRequest> files;
        for (const auto& request : hub.requests())
            if (request.path.find("/resolve/") != std::string::npos) files.push_back(request);
        return files;
    }

    testsupport::ScopedEnvironment environment;
    testsupport::TemporaryDirectory home{"ravik-engines"};
    testsupport::LoopbackHub hub;
    testsupport::CapturingLog log;
};

}  // namespace enginetest

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SettingsFixture.h"
#include "korvane/ModelNames.h"
#include "platform/sys/Error.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/core/settings/engines/EngineModelFiles.h"
#include "velto/core/settings/engines/EnginesPaneModel.h"

namespace enginespanetest {

using E = velto::EnginePreference;

// The engine's model files as a finished download leaves them, `bytes` in all.
inline void installModel(E engine, std::int64_t bytes = 0) {
    const auto folder = *velto::EngineModelFiles::folder(engine);
    std::filesystem::path sized;
    if (engine == E::parakeetTdtV3) {
        for (const auto& name : korvane::ModelNames::ASR::requiredModelsV3(korvane::ParakeetEncoderPrecision::int8))
            std::filesystem::create_directories(folder / name);
        sized = folder / korvane::ModelNames::ASR::vocabularyFile;
    } else {
        std::filesystem::create_directories(folder / "encoder/encoder_int8.mlmodelc");
        sized = folder / "metadata.json";
    }
    std::ofstream(sized) << std::string(std::size_t(bytes), 'x');
}

// Downloads the test holds at a gate, fails or completes, leaving the model
// files behind; called on worker threads.
struct ScriptedFetch {
    std::mutex mutex;
    std::map<E, std::shared_future<void>> gates;
    std::map<E, std::string> failures;
    std::map<E, std::int64_t> sizes;
    std::vector<E> fetched;

    // Holds the engine's next download until the returned promise is kept.
    std::promise<void> hold(E engine) {
        std::promise<void> gate;
        std::lock_guard lock(mutex);
        gates[engine] = gate.get_future().share();
        return gate;
    }
    void run(E engine) {
        std::shared_future<void> gate;
        std::optional<std::string> failure;
        std::int64_t size = 0;
        {
            std::lock_guard lock(mutex);
            fetched.push_back(engine);
            if (auto found = gates.find(engine); found != gates.end()) gate = std::exchange(found->second, {});
            if (auto found = failures.find(engine); found != failures.end()) failure = found->second;
            size = sizes[engine];
        }
        if (gate.valid()) gate.wait();
        if (engine == E::parakeetStreaming) installModel(engine, size);  // partly there before a failure
        if (failure) throw platform::Error(*failure);
        installModel(engine, size);
    }
};

// The engines pane's state and actions over the settings window's fakes,
// with downloads the test scripts.
struct EnginesFixture : testsupport::SettingsFixture {
    std::shared_ptr<ScriptedFetch> fetch = std::make_shared<ScriptedFetch>();
    velto::EngineDownloads& downloads = engineDownloads;
    int reconciles = 0;
    std::vector<E> deleted;

    EnginesFixture() {
        fetchModel = [fetch = fetch](E engine, std::stop_token) { fetch->run(engine); };
        engineState.tryReconcileNow = [this] {
            ++reconciles;
            return false;
        };
        engineState.onModelDeleted = [this](E engine) { deleted.push_back(engine); };
    }

    std::unique_ptr<velto::EnginesPaneModel> makeModel() {
        return std::make_unique<velto::EnginesPaneModel>(engineState, downloads, alerts);
    }
    // The coordinator runs `live`; `selected` is chosen; `pending` waits.
    void choose(E live, E selected, std::optional<E> pending = std::nullopt) {
        engineState.setLive(live);
        engineState.selectReady(selected);
        if (pending) engineState.queueDownload(*pending);
        reconciles = 0;
    }
    // Lets the downloads under way end and their completions run.
    void finishDownloads() {
        QElapsedTimer elapsed;
        elapsed.start();
        auto running = [&] {
            for (E engine : velto::allEnginePreferences)
                if (downloads.isDownloading(engine)) return true;
            return false;
        };
        while (running() && !elapsed.hasExpired(30000)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(running()) << "a download did not end";
    }
    std::vector<std::string> notificationTitles() const {
        std::vector<std::string> titles;
        for (const auto& request : notifications->added) titles.push_back(request.content.title);
        return titles;
    }
};

}  // namespace enginespanetest

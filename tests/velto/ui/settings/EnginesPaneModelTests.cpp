#include <gtest/gtest.h>

#include "EnginesFixture.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

using enginespanetest::E;
using enginespanetest::EnginesFixture;
using enginespanetest::installModel;
using velto::EngineCardState;
using velto::ModelStatus;
namespace fs = std::filesystem;

TEST(EnginesPaneModel, CardStateFollowsTheEngineState) {
    struct Case {
        E live, selected;
        std::optional<E> pending;
        EngineCardState apple, batch, streaming;
    } cases[] = {
        {E::appleSpeech, E::appleSpeech, {}, EngineCardState::active, EngineCardState::available, EngineCardState::available},
        {E::appleSpeech, E::parakeetTdtV3, {}, EngineCardState::active, EngineCardState::queuedReady, EngineCardState::available},
        {E::appleSpeech, E::appleSpeech, E::parakeetStreaming, EngineCardState::active, EngineCardState::available,
         EngineCardState::downloading},
        // The engine in use wins over a queue naming it.
        {E::parakeetTdtV3, E::parakeetTdtV3, E::parakeetTdtV3, EngineCardState::available, EngineCardState::active,
         EngineCardState::available},
        {E::parakeetStreaming, E::appleSpeech, E::parakeetTdtV3, EngineCardState::queuedReady, EngineCardState::downloading,
         EngineCardState::active},
    };
    for (const Case& c : cases) {
        EnginesFixture f;
        f.choose(c.live, c.selected, c.pending);
        auto model = f.makeModel();
        SCOPED_TRACE(std::string(rawValue(c.live)) + "/" + std::string(rawValue(c.selected)));
        EXPECT_EQ(model->cardState(E::appleSpeech), c.apple);
        EXPECT_EQ(model->cardState(E::parakeetTdtV3), c.batch);
        EXPECT_EQ(model->cardState(E::parakeetStreaming), c.streaming);
    }
}

TEST(EnginesPaneModel, BannerAndSummaryTexts) {
    EnginesFixture f;
    auto model = f.makeModel();
    EXPECT_EQ(model->bannerTitle(), "Active engine \u00B7 On-device (PocketSphinx)");
    EXPECT_EQ(model->bannerSubtitle(),
              "Used for every transcription. Pick another below - it'll take effect on your next dictation, no relaunch needed.");
    EXPECT_EQ(model->installedSummary(), "0 of 3 ready on device") << "before the first refresh";

    f.choose(E::appleSpeech, E::parakeetStreaming);
    EXPECT_EQ(model->bannerSubtitle(), "Queued \u00B7 Parakeet Streaming will be loaded on your next dictation.");
    f.choose(E::parakeetStreaming, E::parakeetStreaming, E::parakeetTdtV3);
    EXPECT_EQ(model->bannerTitle(), "Active engine \u00B7 Parakeet Streaming");
    EXPECT_EQ(model->bannerSubtitle(),
              "Downloading Parakeet TDT v3 in the background - keep dictating with Parakeet Streaming; we'll switch automatically on "
              "your next dictation after the download finishes.");

    installModel(E::parakeetStreaming);
    model->refreshAll();
    EXPECT_EQ(model->installedSummary(), "2 of 3 ready on device");
    EXPECT_EQ(model->status(E::appleSpeech), ModelStatus::builtIn());
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::notDownloaded());
}

TEST(EnginesPaneModel, SizesAreWholeMebibytesOfTheRegularFiles) {
    EnginesFixture f;
    auto model = f.makeModel();
    installModel(E::parakeetTdtV3, 1'048'575);
    model->refreshStatus(E::parakeetTdtV3);
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::downloaded(0)) << "less than a mebibyte is still downloaded";
    EXPECT_NE(ModelStatus::downloaded(0), ModelStatus::builtIn());

    const fs::path folder = *velto::EngineModelFiles::folder(E::parakeetTdtV3);
    std::ofstream(folder / "Decoder.mlmodelc/.hidden") << std::string(2 * 1'048'576 + 1, 'x');
    fs::create_symlink(folder / "parakeet_vocab.json", folder / "link");  // not followed
    model->refreshStatus(E::parakeetTdtV3);
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::downloaded(3));
    EXPECT_EQ(velto::EngineModelFiles::directorySize(folder), 3 * 1'048'576);
    EXPECT_EQ(velto::EngineModelFiles::directorySize(folder / "missing"), 0);
}

TEST(EnginesPaneModel, ChoosingAnEngine) {
    EnginesFixture f;
    auto model = f.makeModel();
    installModel(E::parakeetStreaming);
    model->refreshAll();

    model->select(E::appleSpeech);  // in use: nothing
    EXPECT_EQ(f.reconciles, 0);
    model->select(E::parakeetStreaming);  // ready: chosen at once, nothing fetched
    EXPECT_EQ(f.engineState.selected(), E::parakeetStreaming);
    EXPECT_EQ(f.reconciles, 1);
    EXPECT_FALSE(f.engineState.pending());
    EXPECT_FALSE(f.downloads.isDownloading(E::parakeetStreaming));

    auto gate = f.fetch->hold(E::parakeetTdtV3);
    f.fetch->sizes[E::parakeetTdtV3] = 5 * 1'048'576;
    model->select(E::parakeetTdtV3);  // no model: queued and fetched
    EXPECT_EQ(f.engineState.pending(), E::parakeetTdtV3);
    EXPECT_EQ(f.defaults.string("dictation.pendingEngine"), "parakeet-tdt-v3");
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::downloading());
    EXPECT_EQ(model->cardState(E::parakeetTdtV3), EngineCardState::downloading);
    model->select(E::parakeetTdtV3);  // downloading: nothing more
    gate.set_value();
    f.finishDownloads();
    EXPECT_EQ(f.fetch->fetched, std::vector<E>{E::parakeetTdtV3});
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::downloaded(5));
    EXPECT_EQ(f.engineState.selected(), E::parakeetTdtV3);
    EXPECT_FALSE(f.engineState.pending());
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 1);
    EXPECT_EQ(f.notificationTitles(), std::vector<std::string>{"Parakeet TDT v3 is ready"});
}

TEST(EnginesPaneModel, AQueueChangedDuringTheDownloadIsNotPromoted) {
    EnginesFixture f;
    f.choose(E::parakeetStreaming, E::parakeetStreaming);
    auto model = f.makeModel();
    model->refreshAll();
    auto gate = f.fetch->hold(E::parakeetTdtV3);
    model->select(E::parakeetTdtV3);
    model->select(E::appleSpeech);  // built in: chosen at once, the queue goes
    EXPECT_EQ(f.engineState.selected(), E::appleSpeech);
    EXPECT_FALSE(f.engineState.pending());
    gate.set_value();
    f.finishDownloads();
    EXPECT_EQ(model->status(E::parakeetTdtV3), ModelStatus::downloaded(0)) << "the model is on disk";
    EXPECT_EQ(f.engineState.selected(), E::appleSpeech);
    EXPECT_TRUE(f.notifications->added.empty());
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 1);
}

TEST(EnginesPaneModel, AddingTheStreamingModelForPartialsLeavesTheChoice) {
    EnginesFixture f;
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3);
    auto model = f.makeModel();
    model->refreshAll();
    model->downloadSidecar(E::parakeetStreaming);
    EXPECT_EQ(model->cardState(E::parakeetStreaming), EngineCardState::available);
    EXPECT_EQ(model->status(E::parakeetStreaming), ModelStatus::downloading());
    f.finishDownloads();
    EXPECT_TRUE(velto::ParakeetStreamingEngine::isModelDownloaded());
    EXPECT_EQ(model->status(E::parakeetStreaming), ModelStatus::downloaded(0));
    EXPECT_EQ(f.engineState.live(), E::parakeetTdtV3);
    EXPECT_EQ(f.engineState.selected(), E::parakeetTdtV3);
    EXPECT_FALSE(f.engineState.pending());
    EXPECT_EQ(f.notificationTitles(), std::vector<std::string>{"Parakeet Streaming is ready"});
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 1);
}

TEST(EnginesPaneModel, AFailedDownloadShowsItsErrorAndLeavesNothingBehind) {
    EnginesFixture f;
    auto model = f.makeModel();
    model->refreshAll();
    f.fetch->failures[E::parakeetStreaming] = "The hub answered 503";
    model->select(E::parakeetStreaming);
    f.finishDownloads();
    EXPECT_EQ(model->status(E::parakeetStreaming), ModelStatus::notDownloaded());
    EXPECT_EQ(model->downloadError(), "Parakeet Streaming: The hub answered 503");
    EXPECT_FALSE(fs::exists(velto::ParakeetStreamingEngine::modelCacheDirectory())) << "the partial model is removed";
    EXPECT_FALSE(f.engineState.pending());
    EXPECT_FALSE(f.defaults.string("dictation.pendingEngine"));
    EXPECT_EQ(f.engineState.selected(), E::appleSpeech);
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 0);
    EXPECT_TRUE(f.notifications->added.empty());

    // A failed side-car download leaves another engine's queue alone; a new
    // download clears the error.
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3, E::appleSpeech);
    model->downloadSidecar(E::parakeetStreaming);
    EXPECT_FALSE(model->downloadError());
    f.finishDownloads();
    EXPECT_EQ(f.engineState.pending(), E::appleSpeech);
    EXPECT_EQ(model->downloadError(), "Parakeet Streaming: The hub answered 503");
    model->clearDownloadError();
    EXPECT_FALSE(model->downloadError());
}

TEST(EnginesPaneModel, DownloadsOutliveThePane) {
    EnginesFixture f;
    auto gate = f.fetch->hold(E::parakeetTdtV3);
    auto first = f.makeModel();
    first->refreshAll();
    first->select(E::parakeetTdtV3);
    first.reset();  // the window closed

    auto second = f.makeModel();
    second->refreshAll();
    EXPECT_EQ(second->status(E::parakeetTdtV3), ModelStatus::downloading()) << "still on its way";
    second->startDownload(E::parakeetTdtV3);
    gate.set_value();
    f.finishDownloads();
    EXPECT_EQ(f.fetch->fetched.size(), 1u) << "one download per engine";
    EXPECT_EQ(second->status(E::parakeetTdtV3), ModelStatus::downloaded(0));
    EXPECT_EQ(f.engineState.selected(), E::parakeetTdtV3);
}

TEST(EnginesPaneModel, ResumingAtLaunch) {
    {
        // The model arrived before the earlier run ended: promoted at once.
        EnginesFixture f;
        f.choose(E::appleSpeech, E::appleSpeech, E::parakeetStreaming);
        installModel(E::parakeetStreaming);
        f.downloads.resumePending();
        EXPECT_EQ(f.engineState.selected(), E::parakeetStreaming);
        EXPECT_FALSE(f.engineState.pending());
        EXPECT_TRUE(f.fetch->fetched.empty());
        EXPECT_EQ(f.notificationTitles(), std::vector<std::string>{"Parakeet Streaming is ready"});
    }
    {
        // Its download died with the process: fetched again, then promoted.
        EnginesFixture f;
        f.choose(E::appleSpeech, E::appleSpeech, E::parakeetTdtV3);
        f.downloads.resumePending();
        EXPECT_TRUE(f.downloads.isDownloading(E::parakeetTdtV3));
        f.finishDownloads();
        EXPECT_EQ(f.engineState.selected(), E::parakeetTdtV3);
        EXPECT_EQ(f.notificationTitles(), std::vector<std::string>{"Parakeet TDT v3 is ready"});
    }
    {
        EnginesFixture f;
        f.downloads.resumePending();  // nothing pending: nothing happens
        EXPECT_TRUE(f.fetch->fetched.empty());
        EXPECT_TRUE(f.notifications->added.empty());
    }
}

TEST(EnginesPaneModel, DeletionAsksWithTheRightSentences) {
    struct Case {
        E live, selected;
        std::int64_t bytes;
        const char* informative;
    } cases[] = {
        {E::appleSpeech, E::appleSpeech, 2 * 1'048'576,
         "Frees \u2248 2 MB on disk. You can re-download anytime by selecting this engine again."},
        {E::parakeetTdtV3, E::parakeetTdtV3, 0,
         "This engine is currently active - Ravik will switch to the on-device engine first. Frees \u2248 0 MB on disk. You can re-download "
         "anytime by selecting this engine again."},
        {E::appleSpeech, E::parakeetTdtV3, 1'048'576,
         "This engine is queued for your next dictation - the queue will be canceled. Frees \u2248 1 MB on disk. You can re-download "
         "anytime by selecting this engine again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.informative);
        EnginesFixture f;
        f.choose(c.live, c.selected);
        installModel(E::parakeetTdtV3, c.bytes);
        auto model = f.makeModel();
        model->refreshAll();
        const velto::Alert alert = model->deletionAlert(E::parakeetTdtV3);
        EXPECT_EQ(alert.style, velto::Alert::Style::warning);
        EXPECT_EQ(alert.messageText, "Delete Parakeet TDT v3?");
        EXPECT_EQ(alert.informativeText, c.informative);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    }
    EnginesFixture f;
    EXPECT_EQ(f.makeModel()->deletionAlert(E::parakeetStreaming).informativeText,
              "You can re-download anytime by selecting this engine again.")
        << "nothing measured";
}

TEST(EnginesPaneModel, DeletingTheEngineInUseSwitchesToTheOnDeviceEngineFirst) {
    EnginesFixture f;
    f.choose(E::parakeetStreaming, E::parakeetStreaming);
    installModel(E::parakeetStreaming);
    // The coordinator follows at once when idle.
    f.engineState.tryReconcileNow = [&] {
        EXPECT_TRUE(velto::ParakeetStreamingEngine::isModelDownloaded()) << "switched before the files go";
        f.engineState.setLive(f.engineState.selected());
        return true;
    };
    auto model = f.makeModel();
    model->refreshAll();

    f.alerts.answers = {1};  // Cancel
    model->deleteModel(E::parakeetStreaming);
    EXPECT_TRUE(velto::ParakeetStreamingEngine::isModelDownloaded());
    EXPECT_EQ(f.engineState.selected(), E::parakeetStreaming);

    f.alerts.answers = {0};
    model->deleteModel(E::parakeetStreaming);
    EXPECT_NE(f.alerts.shown.back().informativeText.find("currently active"), std::string::npos);
    EXPECT_FALSE(fs::exists(velto::ParakeetStreamingEngine::modelCacheDirectory()));
    EXPECT_EQ(f.engineState.live(), E::appleSpeech);
    EXPECT_EQ(model->status(E::parakeetStreaming), ModelStatus::notDownloaded());
    EXPECT_EQ(model->cardState(E::parakeetStreaming), EngineCardState::available);
    EXPECT_EQ(f.deleted, std::vector<E>{E::parakeetStreaming});
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 1);

    model->deleteModel(E::appleSpeech);  // built in: never asks
    EXPECT_EQ(f.alerts.shown.size(), 2u);
}

TEST(EnginesPaneModel, AFailedDeletionKeepsTheStatus) {
    EnginesFixture f;
    installModel(E::parakeetTdtV3, 1'048'576);
    velto::EnginesPaneModel model(f.engineState, f.downloads, f.alerts, [](E) { throw platform::Error("Operation not permitted"); });
    model.refreshAll();
    f.alerts.answers = {0};
    model.deleteModel(E::parakeetTdtV3);
    EXPECT_EQ(model.downloadError(), "Couldn't delete Parakeet TDT v3: Operation not permitted");
    EXPECT_EQ(model.status(E::parakeetTdtV3), ModelStatus::downloaded(1));
    EXPECT_TRUE(f.deleted.empty());
    EXPECT_EQ(f.engineState.sidecarChangeCount(), 0);
}

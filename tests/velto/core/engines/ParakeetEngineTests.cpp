#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "support/ThrownError.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/engines/NemotronLiveSession.h"
#include "velto/core/engines/ParakeetEngine.h"

using enginetest::FakeManagers;
using testsupport::awaitTask;
using velto::ParakeetEngine;
using Strings = std::vector<std::string>;

namespace {

class ParakeetEngineSidecar : public enginetest::PackageModels {
protected:
    FakeManagers managers;
    std::shared_ptr<ParakeetEngine> engine = std::make_shared<ParakeetEngine>(managers.factory());
};

}  // namespace

TEST_F(ParakeetEngineSidecar, OnlyOnceTheStreamingModelIsOnDisk) {
    EXPECT_FALSE(awaitTask(engine->startLive()));
    EXPECT_TRUE(managers.made.empty()) << "the streaming model is never downloaded for partials";
    EXPECT_TRUE(hub.requests().empty());

    placeStreamingMarkers();
    auto session = awaitTask(engine->startLive());
    EXPECT_TRUE(std::dynamic_pointer_cast<velto::NemotronLiveSession>(session));
    EXPECT_TRUE(engine->hasStreamingSidecar());
    awaitTask(session->cancel());
    EXPECT_TRUE(awaitTask(engine->startLive()));
    ASSERT_EQ(managers.made.size(), 1u);
    EXPECT_EQ(managers.last().journal(), (Strings{"load", "reset", "reset"}));
    EXPECT_FALSE(engine->isPrepared()) << "the batch recognizer is not needed for partials";
}

TEST_F(ParakeetEngineSidecar, ASideCarThatCannotLoadIsForgotten) {
    placeStreamingMarkers();
    managers.setUp = [](enginetest::FakeStreamingManager& m) { m.loadError = std::make_exception_ptr(platform::Error("bad encoder")); };
    EXPECT_EQ(testsupport::thrownError<platform::Error>([&] { awaitTask(engine->startLive()); }).description(), "bad encoder");
    EXPECT_FALSE(engine->hasStreamingSidecar());
    managers.setUp = [](enginetest::FakeStreamingManager&) {};
    EXPECT_TRUE(awaitTask(engine->startLive()));
    EXPECT_EQ(managers.made.size(), 2u);
}

TEST_F(ParakeetEngineSidecar, DroppingItCleansUpOnceAndTheNextSessionMakesANewOne) {
    placeStreamingMarkers();
    awaitTask(engine->startLive());
    awaitTask(engine->dropStreamingSidecar());
    awaitTask(engine->dropStreamingSidecar());
    EXPECT_FALSE(engine->hasStreamingSidecar());
    EXPECT_EQ(managers.last().journal(), (Strings{"load", "reset", "cleanup"}));
    awaitTask(engine->startLive());
    EXPECT_EQ(managers.made.size(), 2u);
}

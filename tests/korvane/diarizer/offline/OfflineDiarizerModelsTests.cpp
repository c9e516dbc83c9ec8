#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <variant>

#include "OfflineFixtures.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/ModelError.h"
#include "platform/sys/FileIO.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

using korvane::DownloadUtils;
using korvane::OfflineDiarizationError;
using korvane::OfflineDiarizerModels;
using korvane::Repo;
using platform::ml::ComputeUnits;
using testsupport::HubFault;
using testsupport::LoopbackHub;
using testsupport::thrownError;
namespace fs = std::filesystem;

namespace {

const std::string repository = korvane::remotePath(Repo::diarizer);
const std::vector<float> psi = {0.5f, 2.0f, -1.25f};

}  // namespace

class OfflineModelsTest : public ::testing::Test {
protected:
    OfflineModelsTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // The hub's copy of the diarizer repository.
    void publish() {
        testsupport::TemporaryDirectory source;
        offlinetests::writeOfflineBundles(source.path());
        source.write("plda-parameters.json", offlinetests::pldaParametersJson(psi));
        hub.addFolder(repository, source.path());
    }

    long logged(const std::string& prefix) const {
        const auto messages = log.messages();
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory models;
    testsupport::CapturingLog log;
};

TEST_F(OfflineModelsTest, DownloadsOnceAndLoadsEachGroupWithItsOwnComputeUnits) {
    publish();
    std::vector<std::string> compiled;
    const auto progress = [&](const DownloadUtils::DownloadProgress& p) {
        if (p.phase.kind() == DownloadUtils::DownloadPhase::Kind::compiling && !p.phase.modelName().empty())
            compiled.push_back(p.phase.modelName());
    };
    int clockReads = 0;
    const auto now = [&] { return std::chrono::steady_clock::time_point() + std::chrono::microseconds(clockReads++ ? 3456000 : 0); };
    // Asking for the CPU only changes nothing.
    const auto set =
        OfflineDiarizerModels::load(models.path(), platform::ml::ModelConfiguration{ComputeUnits::cpuOnly}, progress, {}, {{}, now});

    EXPECT_EQ(set.segmentationModel->configuration().computeUnits, ComputeUnits::all);
    EXPECT_EQ(set.embeddingModel->configuration().computeUnits, ComputeUnits::all);
    EXPECT_EQ(set.pldaRhoModel->configuration().computeUnits, ComputeUnits::all);
    EXPECT_EQ(set.fbankModel->configuration().computeUnits, ComputeUnits::cpuOnly);
    EXPECT_NE(set.segmentationModel->description().output("log_probs"), nullptr);
    EXPECT_NE(set.fbankModel->description().output("fbank_features"), nullptr);
    EXPECT_NE(set.embeddingModel->description().input("weights"), nullptr);
    EXPECT_EQ(compiled, (std::vector<std::string>{"Segmentation.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc", "FBank.mlmodelc"}));
    EXPECT_EQ(set.pldaPsi, (std::vector<double>{0.5, 2.0, -1.25})) << "read from the repository folder";
    EXPECT_DOUBLE_EQ(set.compilationDuration, 3.456);
    EXPECT_EQ(logged("Loading offline diarization models from " + models.path().string()), 1);
    EXPECT_EQ(logged("Offline diarization models ready (compile: 3.46s, computeUnits: segmentation/embedding/plda=.all, fbank=.cpuOnly)"),
              1);
    EXPECT_EQ(logged("First load failed"), 0);

    // The projection model runs with its flexible batch through the transform.
    const korvane::PLDATransform transform(set.pldaRhoModel, set.pldaPsi);
    const auto input = offlinetests::embeddings(33);
    const auto rho = transform.transform(input);
    ASSERT_EQ(rho.size(), 33u);
    for (std::size_t i = 0; i < rho.size(); ++i) EXPECT_EQ(rho[i], offlinetests::expectedRho(input[i])) << i;

    hub.clearRequests();
    OfflineDiarizerModels::load(models.path());
    EXPECT_TRUE(hub.requests().empty()) << "the cached repository serves the second load";
}

TEST_F(OfflineModelsTest, ABundleThatDoesNotLoadIsFetchedOnceMoreWithinItsGroup) {
    publish();
    for (const std::string bundle : {"PldaRho.mlmodelc", "FBank.mlmodelc"}) {
        testsupport::TemporaryDirectory cache;
        const std::string program = LoopbackHub::filePath(repository, bundle + "/model.mil");
        hub.clearFaults();
        hub.clearRequests();
        log.clear();
        // Unlisted size: a damaged answer of the listed size would be kept the same way.
        hub.setListedSize(repository, bundle + "/model.mil", std::nullopt);
        hub.addFault(program, HubFault::reply(200, "program(1.0) {").times(1));

        const auto set = OfflineDiarizerModels::load(cache.path());
        EXPECT_TRUE(set.pldaRhoModel && set.fbankModel) << bundle;
        EXPECT_EQ(logged("First load failed: "), 1) << bundle;
        EXPECT_EQ(logged("Deleting cache and re-downloading\u2026"), 1) << bundle;
        EXPECT_EQ(hub.requestsTo(program).size(), 2u) << bundle;
    }

    // A bundle that never loads ends the load with the runtime's error after the one retry.
    testsupport::TemporaryDirectory cache;
    hub.clearFaults();
    log.clear();
    hub.setListedSize(repository, "Segmentation.mlmodelc/model.mil", std::nullopt);
    hub.addFault(LoopbackHub::filePath(repository, "Segmentation.mlmodelc/model.mil"), HubFault::reply(200, "program(1.0) {"));
    EXPECT_THROW(OfflineDiarizerModels::load(cache.path()), platform::ml::ModelError);
    EXPECT_EQ(logged("First load failed: "), 1);
}

TEST_F(OfflineModelsTest, GroupsAreLoadedInOrderAndAMissingBundleNamesItsModel) {
    struct Call {
        Repo repo;
        std::vector<std::string> names;
        fs::path directory;
        ComputeUnits units;
        std::optional<std::string> variant;
    };
    std::vector<Call> calls;
    std::string missing;
    bool failGroup1 = false;
    const auto model = std::make_shared<platform::ml::FunctionModel>(
        platform::ml::ModelDescription{}, [](const auto&, auto*) { return platform::ml::DictionaryFeatureProvider(); });
    OfflineDiarizerModels::Dependencies fake;
    fake.loadModels = [&](Repo repo, const std::vector<std::string>& names, const fs::path& directory, ComputeUnits units,
                          const DownloadUtils::LoadOptions& options, std::stop_token) {
        calls.push_back({repo, names, directory, units, options.variant});
        if (options.progressHandler) options.progressHandler({0.5, DownloadUtils::DownloadPhase::compiling(names.front())});
        if (failGroup1) throw DownloadUtils::HuggingFaceDownloadError::modelNotFound("x");
        DownloadUtils::LoadedModels loaded;
        for (const auto& name : names) {
            if (name != missing) loaded[name] = model;
        }
        return loaded;
    };
    models.write("plda-parameters.json", offlinetests::pldaParametersJson({1.0f}));

    std::vector<std::string> progressed;
    const auto progress = [&](const DownloadUtils::DownloadProgress& p) { progressed.push_back(p.phase.modelName()); };
    const auto set = OfflineDiarizerModels::load(models.path(), std::nullopt, progress, {}, fake);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].names, (std::vector<std::string>{"Segmentation.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc"}));
    EXPECT_EQ(calls[0].units, ComputeUnits::all);
    EXPECT_EQ(calls[1].names, (std::vector<std::string>{"FBank.mlmodelc"}));
    EXPECT_EQ(calls[1].units, ComputeUnits::cpuOnly);
    for (const auto& call : calls) {
        EXPECT_EQ(call.repo, Repo::diarizer);
        EXPECT_EQ(call.directory, models.path());
        EXPECT_EQ(call.variant, "offline");
    }
    EXPECT_EQ(progressed, (std::vector<std::string>{"Segmentation.mlmodelc", "FBank.mlmodelc"}));
    EXPECT_EQ(set.pldaPsi, std::vector<double>{1.0});

    const struct {
        const char* bundle;
        const char* name;
        std::size_t calls;
    } cases[] = {{"Segmentation.mlmodelc", "Segmentation", 1},
                 {"Embedding.mlmodelc", "Embedding", 1},
                 {"PldaRho.mlmodelc", "PldaRho", 1},
                 {"FBank.mlmodelc", "FBank", 2}};
    for (const auto& c : cases) {
        calls.clear();
        missing = c.bundle;
        const auto error =
            thrownError<OfflineDiarizationError>([&] { OfflineDiarizerModels::load(models.path(), std::nullopt, {}, {}, fake); });
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::modelNotLoaded) << c.bundle;
        EXPECT_EQ(error.description(), std::string("Model not loaded: ") + c.name);
        EXPECT_EQ(calls.size(), c.calls) << c.bundle;
    }

    // A failed first group ends the load before the filter bank is tried.
    calls.clear();
    failGroup1 = true;
    EXPECT_THROW(OfflineDiarizerModels::load(models.path(), std::nullopt, {}, {}, fake), DownloadUtils::HuggingFaceDownloadError);
    EXPECT_EQ(calls.size(), 1u);

    // Without a folder the package's models folder is the base.
    failGroup1 = false;
    missing.clear();
    calls.clear();
    const fs::path base = korvane::MLModelConfigurationUtils::defaultModelsDirectory();
    EXPECT_EQ(OfflineDiarizerModels::defaultModelsDirectory(), base);
    const auto notFound =
        thrownError<OfflineDiarizationError>([&] { OfflineDiarizerModels::load(std::nullopt, std::nullopt, {}, {}, fake); });
    EXPECT_EQ(notFound.message(), "PLDA parameters file not found in " + base.string());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].directory, base);
}

TEST(PldaParameters, DecodesPsiFromTheTensorsObject) {
    using offlinetests::base64;
    using offlinetests::floatBytes;
    const std::string decodeFailure = "Failed to decode PLDA psi parameters";
    const std::string empty = "PLDA psi tensor is empty";
    const auto document = [](const std::string& data) { return R"({"tensors": {"psi": {"data_base64": )" + data + "}}}"; };
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::string broken = base64(floatBytes({1.5f, -2.0f}));
    broken.insert(4, "\\n");
    broken.insert(9, "\\r\\n ");

    struct Case {
        const char* name;
        std::string contents;
        std::variant<std::vector<double>, std::string> expected;  // values or the processingFailed text
    };
    const Case cases[] = {
        {"two floats", document(quoted(base64(floatBytes({1.5f, -2.0f})))), std::vector<double>{1.5, -2.0}},
        {"line breaks and spaces", document(quoted(broken)), std::vector<double>{1.5, -2.0}},
        {"ten bytes", document(quoted(base64(floatBytes({0.25f, 8.0f}) + "xy"))), std::vector<double>{0.25, 8.0}},
        {"float precision widened", document(quoted(base64(floatBytes({0.1f})))), std::vector<double>{static_cast<double>(0.1f)}},
        {"other keys ignored", R"({"version": 2, "tensors": {"plda_tr": {}, "psi": {"dtype": "f32", "data_base64": "AAAAPw=="}}})",
         std::vector<double>{0.5}},
        {"three bytes", document(quoted(base64("abc"))), empty},
        {"no bytes", document(quoted("")), empty},
        {"number", document("12"), decodeFailure},
        {"null", document("null"), decodeFailure},
        {"psi missing", R"({"tensors": {"phi": {"data_base64": "AAAAPw=="}}})", decodeFailure},
        {"tensors missing", R"({"psi": {"data_base64": "AAAAPw=="}})", decodeFailure},
        {"tensors a list", R"({"tensors": [{"psi": {"data_base64": "AAAAPw=="}}]})", decodeFailure},
        {"top level a list", R"([{"tensors": {}}])", decodeFailure},
        {"top level a text", R"("AAAAPw==")", decodeFailure},
        {"misplaced padding", document(quoted("AA=AAPw==")), decodeFailure},
        {"incomplete group", document(quoted("AAAAPw")), decodeFailure},
        {"a NaN", document(quoted(base64(floatBytes({1.0f, std::numeric_limits<float>::quiet_NaN()})))),
         "PLDA psi value 1 is not a finite number"},
        {"an infinity", document(quoted(base64(floatBytes({-std::numeric_limits<float>::infinity(), 1.0f})))),
         "PLDA psi value 0 is not a finite number"},
    };
    for (const Case& c : cases) {
        if (const auto* values = std::get_if<std::vector<double>>(&c.expected)) {
            EXPECT_EQ(OfflineDiarizerModels::decodePLDAPsi(c.contents), *values) << c.name;
            continue;
        }
        const auto error = thrownError<OfflineDiarizationError>([&] { OfflineDiarizerModels::decodePLDAPsi(c.contents); });
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::processingFailed) << c.name;
        EXPECT_EQ(error.message(), std::get<std::string>(c.expected)) << c.name;
    }
    for (const char* notJson : {"", "{\"tensors\": ", "tensors: psi", "{\"a\": \"\xff\"}"}) {
        EXPECT_THROW(OfflineDiarizerModels::decodePLDAPsi(notJson), korvane::DecodingError) << notJson;
    }
}

TEST(PldaParameters, FileIsTakenFromTheFirstCandidateFolderAndBoundedInSize) {
    testsupport::TemporaryDirectory base;
    const auto write = [&](const fs::path& relative, float value) { base.write(relative, offlinetests::pldaParametersJson({value})); };
    write("speaker-diarization-offline/plda-parameters.json", 4);
    EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(base.path()), std::vector<double>{4});
    write("speaker-diarization-coreml/plda-parameters.json", 3);
    EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(base.path()), std::vector<double>{3});
    write("speaker-diarization/plda-parameters.json", 2);
    EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(base.path()), std::vector<double>{2});
    write("plda-parameters.json", 1);
    EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(base.path()), std::vector<double>{1});

    // The limit counts the whole file, padding included.
    std::string contents = offlinetests::pldaParametersJson({5});
    contents.resize(OfflineDiarizerModels::maximumParametersFileSize, ' ');
    base.write("plda-parameters.json", contents);
    EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(base.path()), std::vector<double>{5});
    base.write("plda-parameters.json", contents + " ");
    EXPECT_EQ(thrownError<OfflineDiarizationError>([&] { OfflineDiarizerModels::loadPLDAPsi(base.path()); }).message(),
              "Failed to decode PLDA psi parameters");

    // A candidate that cannot be read is an error, not a reason to try the next one.
    fs::remove(base / "plda-parameters.json");
    fs::create_directory(base / "plda-parameters.json");
    EXPECT_THROW(OfflineDiarizerModels::loadPLDAPsi(base.path()), platform::SystemError);

    testsupport::TemporaryDirectory bare;
    EXPECT_EQ(thrownError<OfflineDiarizationError>([&] { OfflineDiarizerModels::loadPLDAPsi(bare.path()); }).message(),
              "PLDA parameters file not found in " + bare.path().string());
}

TEST(PldaParameters, FuzzCorpusDecodesOrFailsWithTypedErrors) {
    const char* data = std::getenv("KORVANE_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const fs::path corpus = fs::path(data).parent_path().parent_path() / "fuzz/corpus/PldaParameters";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        ++inputs;
        try {
            OfflineDiarizerModels::decodePLDAPsi(platform::sys::readFile(entry.path()));
        } catch (const platform::Error&) {
        }
    }
    EXPECT_GT(inputs, 0);
}

#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Frames.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"

namespace pocketttstests {

namespace pt = testsupport::pockettts;

// The models of synthesis with the tiny pack's Mimi decoder, initial state and constants (a
// vocabulary of 128 embedding rows) and scripted step models:
// - cond_step passes the caches through and counts positions;
// - flowlm_step does the same, answers zeros as its hidden state and eosLogit(call) as its EOS
//   logit, and may run a hook (which may throw) before answering;
// - flow_decoder answers a zero velocity, so every latent is the flow's starting noise.
struct SynthesisKit {
    std::function<float(std::size_t call)> eosLogit = [](std::size_t) { return -10.0f; };
    std::function<void(std::size_t call)> beforeFlowStep = [](std::size_t) {};

    pt::StubModel cond{pt::condStepDescription(6), [](const pt::Arrays& in, std::size_t) { return pt::passThroughStep(in, 6); }};
    pt::StubModel flowlm{
        pt::flowLmStepDescription(6), [this](const pt::Arrays& in, std::size_t call) {
            beforeFlowStep(call);
            auto out = pt::passThroughStep(in, 6);
            out.emplace(pt::transformerOutputName, platform::ml::MultiArray({1, 1, 1024}, platform::ml::MultiArrayDataType::float32));
            platform::ml::MultiArray eos({1, 1, 1}, platform::ml::MultiArrayDataType::float32);
            eos.setValue(0, eosLogit(call));
            out.emplace(pt::eosOutputName, eos);
            return out;
        }};
    pt::StubModel flow{
        pt::flowDecoderDescription(), [](const pt::Arrays&, std::size_t) {
            return pt::Arrays{{pt::velocityOutputName, platform::ml::MultiArray({1, 32}, platform::ml::MultiArrayDataType::float32)}};
        }};

    static const korvane::PocketTtsVoiceData& voice() { return *pack().voice; }

    korvane::PocketTtsSynthesizer::SynthesisModels models() const {
        korvane::PocketTtsSynthesizer::SynthesisModels m;
        m.constants = pack().constants;
        m.condStep = cond.shared();
        m.flowlmStep = flowlm.shared();
        m.flowDecoder = flow.shared();
        m.mimiDecoder = pack().mimi;
        m.condLayerKeys = pt::tinyLayerKeys(6, korvane::PocketTtsLayerKeys::ModelKind::cond);
        m.flowlmLayerKeys = pt::tinyLayerKeys(6, korvane::PocketTtsLayerKeys::ModelKind::flowlm);
        m.mimiKeys = pack().mimiKeys;
        m.repoDir = pack().folder.path();
        return m;
    }

    // Steps whose flow-LM output became a frame: every call but an end-of-speech stop's last.
    std::size_t flowSteps() const { return flow.callCount() / 8; }

private:
    struct Pack {
        testsupport::TemporaryDirectory folder;
        std::shared_ptr<const korvane::PocketTtsConstantsBundle> constants;
        std::shared_ptr<const platform::ml::Model> mimi;
        korvane::PocketTtsMimiKeys mimiKeys;
        std::unique_ptr<korvane::PocketTtsVoiceData> voice;  // "alba": a snapshot at position 2

        Pack() {
            pt::TinyPack tiny;
            tiny.constants = pt::smallConstantsPack(128);
            pt::writeTinyPack(folder.path(), tiny);
            constants = std::make_shared<const korvane::PocketTtsConstantsBundle>(korvane::PocketTtsConstantsLoader::load(folder.path()));
            mimi = platform::ml::Model::load(folder.path() / "mimi_decoder.mlmodelc");
            mimiKeys = korvane::PocketTtsMimiKeys::discover(*mimi);
            voice = std::make_unique<korvane::PocketTtsVoiceData>(korvane::PocketTtsConstantsLoader::loadVoice("alba", folder.path()));
        }
    };

    static const Pack& pack() {
        static const Pack instance;
        return instance;
    }
};

}  // namespace pocketttstests

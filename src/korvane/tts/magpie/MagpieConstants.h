#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Fixed values of the Magpie synthesizer: model dimensions and special audio tokens, sampling
// defaults, the model repository and the names of the files read from it. Where "constants.json"
// gives a dimension too, the loaded configuration wins.
namespace korvane::MagpieConstants {

inline constexpr std::int64_t audioSampleRate = 22050;
inline constexpr std::int64_t codecSamplesPerFrame = 1024;
inline constexpr float peakTarget = 0.9f;

inline constexpr std::int64_t dModel = 768;
inline constexpr std::int64_t numDecoderLayers = 12;
inline constexpr std::int64_t numHeads = 12;
inline constexpr std::int64_t headDim = 64;
inline constexpr std::int64_t maxCacheLength = 512;
inline constexpr std::int64_t maxTextLength = 256;
inline constexpr std::int64_t numCodebooks = 8;
inline constexpr std::int64_t numCodesPerCodebook = 2024;  // special tokens included
// Frames of one codec call when the codec model declares no input length.
inline constexpr std::int64_t maxNanocodecFrames = 256;

inline constexpr std::int32_t audioBosId = 2016;
inline constexpr std::int32_t audioEosId = 2017;
// Ids sampling must never produce; the end-of-sequence id is not among them.
inline constexpr std::array<std::int32_t, 7> forbiddenAudioIds = {2016, 2018, 2019, 2020, 2021, 2022, 2023};

inline constexpr std::int64_t speakerContextLength = 110;
inline constexpr std::int64_t numSpeakers = 5;

inline constexpr std::int64_t localTransformerDim = 256;
inline constexpr std::int64_t localTransformerFfnDim = 1024;
inline constexpr std::int64_t localTransformerMaxPositions = 10;

inline constexpr std::int64_t maxSteps = 500;
inline constexpr std::int64_t minFrames = 4;
inline constexpr float defaultTemperature = 0.6f;
inline constexpr std::int64_t defaultTopK = 80;
inline constexpr float defaultCfgScale = 1.0f;

inline constexpr std::string_view huggingFaceRepo = "Tessaly/magpie-tts-multilingual-357m-coreml";

// Names inside the repository folder.
namespace Files {
inline constexpr std::string_view textEncoder = "text_encoder.mlmodelc";
inline constexpr std::string_view decoderPrefill = "decoder_prefill.mlmodelc";
inline constexpr std::string_view decoderStep = "decoder_step.mlmodelc";
inline constexpr std::string_view nanocodecDecoder = "nanocodec_decoder.mlmodelc";
inline constexpr std::string_view constantsDir = "constants";
inline constexpr std::string_view constantsJson = "constants.json";
inline constexpr std::string_view tokenizerMetadataJson = "tokenizer_metadata.json";
inline constexpr std::string_view tokenizerDir = "tokenizer";
inline constexpr std::string_view localTransformerDir = "local_transformer";

// "speaker_3.npy", "audio_embedding_12.npy": plain decimal numbers.
std::string speakerEmbedding(std::int64_t index);
std::string audioEmbedding(std::int64_t codebook);

// Weight files inside "local_transformer".
namespace LocalTransformer {
inline constexpr std::string_view inProjWeight = "in_proj_weight.npy";
inline constexpr std::string_view inProjBias = "in_proj_bias.npy";
inline constexpr std::string_view posEmb = "pos_emb.npy";
inline constexpr std::string_view norm1Weight = "norm1_weight.npy";
inline constexpr std::string_view norm2Weight = "norm2_weight.npy";
inline constexpr std::string_view saQkvWeight = "sa_qkv_weight.npy";
inline constexpr std::string_view saOWeight = "sa_o_weight.npy";
inline constexpr std::string_view ffnConv1Weight = "ffn_conv1_weight.npy";
inline constexpr std::string_view ffnConv2Weight = "ffn_conv2_weight.npy";

std::string outProjWeight(std::int64_t codebook);
std::string outProjBias(std::int64_t codebook);
}  // namespace LocalTransformer
}  // namespace Files

}  // namespace korvane::MagpieConstants

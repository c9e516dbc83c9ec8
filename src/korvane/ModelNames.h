#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/Repo.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"

namespace korvane {

struct SortformerConfig;

// Model file names of every family and the files a downloaded repository must
// hold before it counts as complete. Names ending in ".mlmodelc" are compiled
// model bundles (folders); names with "/" are paths inside the repository folder.
// The required sets are built once, on first use.
namespace ModelNames {

// The required set of a repository; the variant text is compared exactly and
// matters only for parakeetV3, diarizer, sortformer, the LS-EEND cases and styletts2.
std::set<std::string> getRequiredModelNames(Repo repo, std::optional<std::string_view> variant = std::nullopt);

namespace Diarizer {
inline constexpr std::string_view segmentation = "pyannote_segmentation";
inline constexpr std::string_view embedding = "wespeaker_v2";
inline constexpr std::string_view segmentationFile = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embeddingFile = "wespeaker_v2.mlmodelc";
const std::set<std::string>& requiredModels();
}  // namespace Diarizer

namespace OfflineDiarizer {
inline constexpr std::string_view segmentation = "Segmentation";
inline constexpr std::string_view fbank = "FBank";
inline constexpr std::string_view embedding = "Embedding";
inline constexpr std::string_view pldaRho = "PldaRho";
inline constexpr std::string_view segmentationFile = "Segmentation.mlmodelc";
inline constexpr std::string_view fbankFile = "FBank.mlmodelc";
inline constexpr std::string_view embeddingFile = "Embedding.mlmodelc";
inline constexpr std::string_view pldaRhoFile = "PldaRho.mlmodelc";
inline constexpr std::string_view segmentationPath = segmentationFile;
inline constexpr std::string_view fbankPath = fbankFile;
inline constexpr std::string_view embeddingPath = embeddingFile;
inline constexpr std::string_view pldaRhoPath = pldaRhoFile;
inline constexpr std::string_view pldaParameters = "plda-parameters.json";
const std::set<std::string>& requiredModels();
}  // namespace OfflineDiarizer

// Parakeet TDT.
namespace ASR {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view joint = "JointDecision";
inline constexpr std::string_view ctcHead = "CtcHead";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoder.mlmodelc";
inline constexpr std::string_view jointFile = "JointDecision.mlmodelc";
inline constexpr std::string_view ctcHeadFile = "CtcHead.mlmodelc";
inline constexpr std::string_view encoderInt4File = "EncoderInt4.mlmodelc";
inline constexpr std::string_view jointV3File = "JointDecisionv3.mlmodelc";
inline constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
std::string vocabulary(Repo repo);
// The v2 model set.
const std::set<std::string>& requiredModels();
// Models with the encoder fused into the preprocessor.
const std::set<std::string>& requiredModelsFused();
std::set<std::string> requiredModelsV3(ParakeetEncoderPrecision precision);
}  // namespace ASR

// Keyword-spotting CTC models.
namespace CTC {
inline constexpr std::string_view melSpectrogram = "MelSpectrogram";
inline constexpr std::string_view audioEncoder = "AudioEncoder";
inline constexpr std::string_view melSpectrogramPath = "MelSpectrogram.mlmodelc";
inline constexpr std::string_view audioEncoderPath = "AudioEncoder.mlmodelc";
inline constexpr std::string_view vocabularyPath = "vocab.json";
const std::set<std::string>& requiredModels();
}  // namespace CTC

// Mandarin CTC.
namespace CTCZhCn {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder-v2-int8";
inline constexpr std::string_view encoderFp32 = "Encoder-v1-fp32";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder-v2-int8.mlmodelc";
inline constexpr std::string_view encoderFp32File = "Encoder-v1-fp32.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
const std::set<std::string>& requiredModels();
}  // namespace CTCZhCn

// Japanese Parakeet.
namespace TDTJa {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoderv2";
inline constexpr std::string_view joint = "Jointerv2";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoderv2.mlmodelc";
inline constexpr std::string_view jointFile = "Jointerv2.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
const std::set<std::string>& requiredModels();
}  // namespace TDTJa

namespace VAD {
inline constexpr std::string_view sileroVad = "silero-vad-unified-256ms-v6.0.0";
inline constexpr std::string_view sileroVadFile = "silero-vad-unified-256ms-v6.0.0.mlmodelc";
const std::set<std::string>& requiredModels();
}  // namespace VAD

// End-of-utterance streaming.
namespace ParakeetEOU {
inline constexpr std::string_view encoder = "streaming_encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint_decision";
inline constexpr std::string_view encoderFile = "streaming_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint_decision.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
const std::set<std::string>& requiredModels();
}  // namespace ParakeetEOU

namespace NemotronStreaming {
inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";
inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";
inline constexpr std::string_view encoderInt8File = "encoder/encoder_int8.mlmodelc";
inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";
// Holds the int8 encoder inside the "encoder" folder, not encoder.mlmodelc.
const std::set<std::string>& requiredModels();
}  // namespace NemotronStreaming

namespace Sortformer {
enum class Variant { fastV2, fastV2_1, balancedV2, balancedV2_1, highContextV2, highContextV2_1 };
std::span<const Variant> allVariants();
std::string name(Variant variant);
std::string fileName(Variant variant);
// The streaming configuration this variant's model was exported for.
SortformerConfig defaultConfiguration(Variant variant);
// True when the configuration feeds the model its fixed input length and uses
// the variant's FIFO and the 188-frame speaker cache.
bool isCompatible(Variant variant, const SortformerConfig& config);

inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultBundle = "Sortformer_v2.1.mlmodelc";
std::string bundle(Variant variant);
std::optional<std::string> bundle(const SortformerConfig& config);
const std::set<std::string>& requiredModels();
}  // namespace Sortformer

namespace LSEEND {
enum class Variant { ami, callhome, dihard2, dihard3 };
// The step between outputs, counted in 100 ms.
enum class StepSize : int { step100ms = 1, step200ms = 2, step300ms = 3, step400ms = 4, step500ms = 5 };

std::span<const Variant> allVariants();
std::string name(Variant variant);  // "ls_eend_" + label
std::string description(Variant variant);
Repo repo(Variant variant);
std::string name(Variant variant, StepSize step);      // "ls_eend_dih3_100ms"
std::string fileName(Variant variant, StepSize step);  // "100ms/ls_eend_dih3_100ms.mlmodelc"

std::span<const StepSize> allStepSizes();
int rawValue(StepSize step);
std::optional<StepSize> stepSizeFromRawValue(int rawValue);
std::string description(StepSize step);  // "100ms" ... "500ms"

inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStep = StepSize::step100ms;
const std::vector<std::string>& defaultBundle();
std::vector<std::string> bundle(Variant variant, StepSize step);
// Every variant at every step.
const std::set<std::string>& requiredModels();
}  // namespace LSEEND

namespace Qwen3ASR {
inline constexpr std::string_view audioEncoderFile = "qwen3_asr_audio_encoder_v2.mlmodelc";
inline constexpr std::string_view embeddingFile = "qwen3_asr_embedding.mlmodelc";
inline constexpr std::string_view decoderStatefulFile = "qwen3_asr_decoder_stateful.mlmodelc";
inline constexpr std::string_view decoderFullFile = "qwen3_asr_decoder_full.mlmodelc";
inline constexpr std::string_view embeddingsFile = "qwen3_asr_embeddings.bin";
inline constexpr std::string_view lmHeadFile = "qwen3_asr_lm_head.mlmodelc";
inline constexpr std::string_view decoderStackFile = "qwen3_asr_decoder_stack.mlmodelc";
inline constexpr std::string_view decoderPrefillFile = "qwen3_asr_decoder_prefill.mlmodelc";
const std::set<std::string>& requiredModels();
const std::set<std::string>& requiredModelsFull();
}  // namespace Qwen3ASR

namespace PocketTTS {
inline constexpr std::string_view condStep = "cond_step";
inline constexpr std::string_view flowlmStep = "flowlm_step";
inline constexpr std::string_view flowlmStepV2 = "flowlm_stepv2";
inline constexpr std::string_view flowDecoder = "flow_decoder";
inline constexpr std::string_view mimiDecoder = "mimi_decoder";
inline constexpr std::string_view mimiEncoder = "mimi_encoderv2";
inline constexpr std::string_view condStepFile = "cond_step.mlmodelc";
inline constexpr std::string_view flowlmStepV2File = "flowlm_stepv2.mlmodelc";
inline constexpr std::string_view flowDecoderFile = "flow_decoder.mlmodelc";
inline constexpr std::string_view mimiDecoderFile = "mimi_decoder.mlmodelc";
inline constexpr std::string_view mimiEncoderFile = "mimi_encoderv2.mlmodelc";
inline constexpr std::string_view constantsBinDir = "constants_bin";
// The step model of a precision. Called without an argument it is the fp16 file
// "flowlm_step.mlmodelc" (one name cannot be both a constant and a function).
constexpr std::string_view flowlmStepFile(PocketTtsPrecision precision = PocketTtsPrecision::fp16) {
    return precision == PocketTtsPrecision::int8 ? flowlmStepV2File : std::string_view("flowlm_step.mlmodelc");
}
// The fp16 set; the mimi encoder is in no set.
const std::set<std::string>& requiredModels();
std::set<std::string> requiredModels(PocketTtsPrecision precision);
}  // namespace PocketTTS

namespace Magpie {
inline constexpr std::string_view textEncoder = "text_encoder";
inline constexpr std::string_view decoderPrefill = "decoder_prefill";
inline constexpr std::string_view decoderStep = "decoder_step";
inline constexpr std::string_view nanocodecDecoder = "nanocodec_decoder";
inline constexpr std::string_view nanocodecDecoderV2 = "nanocodec_decoder_v2";
inline constexpr std::string_view nanocodecDecoderV3 = "nanocodec_decoder_v3";
inline constexpr std::string_view nanocodecDecoderV4 = "nanocodec_decoder_v4";
inline constexpr std::string_view textEncoderFile = "text_encoder.mlmodelc";
inline constexpr std::string_view decoderPrefillFile = "decoder_prefill.mlmodelc";
inline constexpr std::string_view decoderStepFile = "decoder_step.mlmodelc";
inline constexpr std::string_view nanocodecDecoderFile = "nanocodec_decoder.mlmodelc";
inline constexpr std::string_view nanocodecDecoderV2File = "nanocodec_decoder_v2.mlmodelc";
inline constexpr std::string_view nanocodecDecoderV3File = "nanocodec_decoder_v3.mlmodelc";
inline constexpr std::string_view nanocodecDecoderV4File = "nanocodec_decoder_v4.mlmodelc";
inline constexpr std::string_view constantsDir = "constants";
inline constexpr std::string_view tokenizerDir = "tokenizer";
const std::set<std::string>& requiredModels();
}  // namespace Magpie

namespace StyleTTS2 {
inline constexpr std::string_view textEncoder = "text_encoder_fp16";
inline constexpr std::string_view bert = "bert_fp16";
inline constexpr std::string_view refEncoder = "ref_encoder_fp16";
inline constexpr std::string_view fusedDiffusionSampler = "fused_diffusion_sampler_fp16";
inline constexpr std::string_view durationPredictor = "duration_predictor_fp16";
inline constexpr std::string_view fusedF0nHarSource = "fused_f0n_har_source";
inline constexpr std::string_view decoderPre = "decoder_pre_fp16";
inline constexpr std::string_view decoderUpsample = "decoder_upsample_fp16";
inline constexpr std::string_view textEncoderFile = "text_encoder_fp16.mlmodelc";
inline constexpr std::string_view bertFile = "bert_fp16.mlmodelc";
inline constexpr std::string_view refEncoderFile = "ref_encoder_fp16.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerFile = "fused_diffusion_sampler_fp16.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "duration_predictor_fp16.mlmodelc";
inline constexpr std::string_view fusedF0nHarSourceFile = "fused_f0n_har_source.mlmodelc";
inline constexpr std::string_view decoderPreFile = "decoder_pre_fp16.mlmodelc";
inline constexpr std::string_view decoderUpsampleFile = "decoder_upsample_fp16.mlmodelc";
inline constexpr std::string_view bertT64File = "bert_fp16_t64.mlmodelc";
inline constexpr std::string_view bertT128File = "bert_fp16_t128.mlmodelc";
inline constexpr std::string_view bertT256File = "bert_fp16_t256.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT64File = "fused_diffusion_sampler_fp16_t64.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT128File = "fused_diffusion_sampler_fp16_t128.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT256File = "fused_diffusion_sampler_fp16_t256.mlmodelc";
const std::set<std::string>& requiredModels();
// requiredModels plus the six bucket files.
const std::set<std::string>& allModels();
// The two bucket files for 64, 128 or 256 tokens; empty for any other size.
std::set<std::string> bucketModels(int t);
}  // namespace StyleTTS2

namespace Supertonic3 {
inline constexpr std::string_view textEncoder = "TextEncoder";
inline constexpr std::string_view durationPredictor = "DurationPredictor";
inline constexpr std::string_view vectorEstimator = "VectorEstimator";
inline constexpr std::string_view vocoder = "Vocoder";
inline constexpr std::string_view textEncoderFile = "TextEncoder.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "DurationPredictor.mlmodelc";
inline constexpr std::string_view vectorEstimatorFile = "VectorEstimator.mlmodelc";
inline constexpr std::string_view vocoderFile = "Vocoder.mlmodelc";
inline constexpr std::string_view configFile = "tts.json";
inline constexpr std::string_view unicodeIndexerFile = "unicode_indexer.json";
const std::set<std::string>& requiredModels();
const std::set<std::string>& requiredFiles();
}  // namespace Supertonic3

namespace MultilingualG2P {
inline constexpr std::string_view encoder = "MultilingualG2PEncoder";
inline constexpr std::string_view decoder = "MultilingualG2PDecoder";
inline constexpr std::string_view encoderFile = "MultilingualG2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "MultilingualG2PDecoder.mlmodelc";
const std::set<std::string>& requiredModels();
}  // namespace MultilingualG2P

namespace CohereTranscribe {
inline constexpr std::string_view encoder = "cohere_encoder";
inline constexpr std::string_view decoderCacheExternal = "cohere_decoder_cache_external";
inline constexpr std::string_view decoderCacheExternalV2 = "cohere_decoder_cache_external_v2";
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view encoderCompiledFile = "cohere_encoder.mlmodelc";
inline constexpr std::string_view decoderCacheExternalCompiledFile = "cohere_decoder_cache_external.mlmodelc";
inline constexpr std::string_view decoderCacheExternalV2CompiledFile = "cohere_decoder_cache_external_v2.mlmodelc";
const std::set<std::string>& requiredModels();
const std::set<std::string>& requiredModelsLegacy();
}  // namespace CohereTranscribe

// English grapheme-to-phoneme.
namespace G2P {
inline constexpr std::string_view encoder = "G2PEncoder";
inline constexpr std::string_view decoder = "G2PDecoder";
inline constexpr std::string_view vocabulary = "g2p_vocab";
inline constexpr std::string_view encoderFile = "G2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "G2PDecoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "g2p_vocab.json";
const std::set<std::string>& requiredModels();
}  // namespace G2P

namespace KokoroAne {
inline constexpr std::string_view albert = "KokoroAlbert.mlmodelc";
inline constexpr std::string_view postAlbert = "KokoroPostAlbert.mlmodelc";
inline constexpr std::string_view alignment = "KokoroAlignment.mlmodelc";
inline constexpr std::string_view prosody = "KokoroProsody.mlmodelc";
inline constexpr std::string_view noise = "KokoroNoise.mlmodelc";
inline constexpr std::string_view vocoder = "KokoroVocoder.mlmodelc";
inline constexpr std::string_view tail = "KokoroTail.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view defaultVoiceFile = "af_heart.bin";  // at the top of the variant folder
inline constexpr std::string_view defaultVoiceFileZh = "voices/zf_001.bin";
inline constexpr std::string_view g2pwModelZh = "g2pw/g2pw.mlmodelc";
// The seven synthesis stages.
const std::set<std::string>& requiredCoreMLModels();
const std::set<std::string>& requiredModels();
const std::set<std::string>& requiredModelsZh();
}  // namespace KokoroAne

}  // namespace ModelNames
}  // namespace korvane

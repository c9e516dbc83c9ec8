#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "CohereTinyModels.h"

// One tiny model set for the whole program: the catalogue's Cohere repository (encoder, fp16
// v2 decoder, vocabulary) published on a loopback hub and fetched with downloadRepo, and the
// other decoder builds written beside it.
namespace coheretest {

const Script& script();
const std::map<int, std::string>& pieces();

struct Folders {
    std::filesystem::path downloaded;  // <cache>/cohere-transcribe/q8
    std::filesystem::path fp32V2, fp16V1, fp32V1;
};
const Folders& folders();

// Encoder and vocabulary from the download, the decoder of that build.
korvane::CoherePipeline::LoadedModels loadModels(korvane::CoherePipeline::DecoderVariant variant, CacheType cache);

korvane::CohereMelSpectrogram::Config melConfig();

}  // namespace coheretest

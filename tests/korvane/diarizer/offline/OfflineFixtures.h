#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ml/TinyBundle.h"

// Tiny stand-ins for the offline model set, with the real feature names.
namespace offlinetests {

// PldaRho: "embedding" [1...32, 256] → "rho" [rows, 128] with rho[k] = e[k] − e[k + 128].
testsupport::TinyBundle pldaRhoBundle();
// What pldaRhoBundle computes for one embedding.
std::vector<double> expectedRho(const std::vector<float>& embedding);
// Writes the four bundles into `folder`.
void writeOfflineBundles(const std::filesystem::path& folder);

// Standard base64 with padding.
std::string base64(const std::string& bytes);
// The bytes of little-endian 32-bit floats.
std::string floatBytes(const std::vector<float>& values);
// A parameters file holding these psi values.
std::string pldaParametersJson(const std::vector<float>& psi);

// Embedding i of a batch; its rho differs from every other's.
std::vector<float> embedding(int i);
std::vector<std::vector<float>> embeddings(int count);

}  // namespace offlinetests

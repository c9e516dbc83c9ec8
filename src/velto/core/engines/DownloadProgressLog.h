#pragma once

#include <string>

#include "korvane/DownloadUtils.h"

namespace velto {

// A progress handler for a model download that writes one log line for each
// model file fetched, naming the model; silent for cached files and loading.
korvane::DownloadUtils::ProgressHandler downloadProgressLog(std::string modelName);

}  // namespace velto

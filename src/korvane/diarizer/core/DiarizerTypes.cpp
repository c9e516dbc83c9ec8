#include "korvane/diarizer/core/DiarizerTypes.h"

#include <array>
#include <utility>

#include "korvane/shared/KeyedCoding.h"

namespace korvane {

namespace {

std::array<std::pair<const char*, double>, 6> stages(const PipelineTimings& t) {
    return {{{"Model Compilation", t.modelCompilationSeconds()},
             {"Audio Loading", t.audioLoadingSeconds()},
             {"Segmentation", t.segmentationSeconds()},
             {"Embedding Extraction", t.embeddingExtractionSeconds()},
             {"Speaker Clustering", t.speakerClusteringSeconds()},
             {"Post Processing", t.postProcessingSeconds()}}};
}

}  // namespace

PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds, double segmentationSeconds,
                                 double embeddingExtractionSeconds, double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilationSeconds_(modelCompilationSeconds),
      audioLoadingSeconds_(audioLoadingSeconds),
      segmentationSeconds_(segmentationSeconds),
      embeddingExtractionSeconds_(embeddingExtractionSeconds),
      speakerClusteringSeconds_(speakerClusteringSeconds),
      postProcessingSeconds_(postProcessingSeconds),
      totalInferenceSeconds_(segmentationSeconds + embeddingExtractionSeconds + speakerClusteringSeconds),
      totalProcessingSeconds_(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds + embeddingExtractionSeconds +
                              speakerClusteringSeconds + postProcessingSeconds) {}

std::map<std::string, double> PipelineTimings::stagePercentages() const {
    std::map<std::string, double> percentages;
    if (!(totalProcessingSeconds_ > 0)) return percentages;
    for (const auto& [label, seconds] : stages(*this)) percentages[label] = seconds / totalProcessingSeconds_ * 100;
    return percentages;
}

std::string PipelineTimings::bottleneckStage() const {
    auto all = stages(*this);
    auto best = all.front();
    for (const auto& stage : all) {
        if (stage.second > best.second) best = stage;
    }
    return best.first;
}

std::string PipelineTimings::toJSON() const {
    KeyedCoding::Record record;
    record["modelCompilationSeconds"] = modelCompilationSeconds_;
    record["audioLoadingSeconds"] = audioLoadingSeconds_;
    record["segmentationSeconds"] = segmentationSeconds_;
    record["embeddingExtractionSeconds"] = embeddingExtractionSeconds_;
    record["speakerClusteringSeconds"] = speakerClusteringSeconds_;
    record["postProcessingSeconds"] = postProcessingSeconds_;
    record["totalInferenceSeconds"] = totalInferenceSeconds_;
    record["totalProcessingSeconds"] = totalProcessingSeconds_;
    return record.dump();
}

PipelineTimings PipelineTimings::fromJSON(std::string_view json) {
    const auto record = KeyedCoding::parseRecord(json);
    PipelineTimings t;
    t.modelCompilationSeconds_ = KeyedCoding::requiredDouble(record, "modelCompilationSeconds");
    t.audioLoadingSeconds_ = KeyedCoding::requiredDouble(record, "audioLoadingSeconds");
    t.segmentationSeconds_ = KeyedCoding::requiredDouble(record, "segmentationSeconds");
    t.embeddingExtractionSeconds_ = KeyedCoding::requiredDouble(record, "embeddingExtractionSeconds");
    t.speakerClusteringSeconds_ = KeyedCoding::requiredDouble(record, "speakerClusteringSeconds");
    t.postProcessingSeconds_ = KeyedCoding::requiredDouble(record, "postProcessingSeconds");
    t.totalInferenceSeconds_ = KeyedCoding::requiredDouble(record, "totalInferenceSeconds");
    t.totalProcessingSeconds_ = KeyedCoding::requiredDouble(record, "totalProcessingSeconds");
    return t;
}

}  // namespace korvane

// One side of the encoder comparison (bench/encoder/compare-encoder): loads a compiled model
// bundle with one input and one output, times the first prediction and then RUNS more on THREADS
// compute threads, and prints one JSON line (RunnerReport.h). With OUTPUT, writes the last
// prediction's output there as raw float32. With --isa, the kernels of that instruction set run
// (portable, avx2 or avx512; the processor must have it).
//
// Usage: encoder_runner [--isa SET] BUNDLE INPUT.bin THREADS RUNS [OUTPUT.bin]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/InstructionSet.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "RunnerReport.h"

int main(int argc, char** argv) {
    const char* isa = nullptr;
    if (argc > 2 && std::string(argv[1]) == "--isa") {
        isa = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s [--isa portable|avx2|avx512] BUNDLE INPUT.bin THREADS RUNS [OUTPUT.bin]\n", argv[0]);
        return 2;
    }
    try {
        if (isa) {
            // Before the model is loaded: constant weights are packed for the kernels in use.
            const std::string name = isa;
            const auto set = name == "portable" ? platform::dsp::InstructionSet::portable
                             : name == "avx2"   ? platform::dsp::InstructionSet::avx2
                             : name == "avx512"
                                 ? platform::dsp::InstructionSet::avx512
                                 : throw std::runtime_error("unknown instruction set " + name + ": portable, avx2 or avx512");
            if (!platform::dsp::useInstructionSet(set)) throw std::runtime_error("this processor lacks " + name);
        }
        platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(std::atoi(argv[3])));
        const int runs = std::atoi(argv[4]);
        const auto loadStart = runner::now();
        auto model = platform::ml::Model::load(argv[1], {});
        const double loadSeconds = runner::seconds(runner::now() - loadStart);

        const auto& input = model->description().inputs.at(0);
        platform::ml::MultiArray::Shape shape;
        for (const auto& d : input.multiArrayConstraint->shape) shape.push_back(d.value_or(1));
        platform::ml::MultiArray features(shape, platform::ml::MultiArrayDataType::float32);
        std::ifstream in(argv[2], std::ios::binary);
        in.read(reinterpret_cast<char*>(features.data<float>()), static_cast<std::streamsize>(features.count() * sizeof(float)));
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[2]);
        const platform::ml::DictionaryFeatureProvider provider({{input.name, platform::ml::FeatureValue(features)}});

        // Each prediction's time includes letting the previous result go first, as peer_runner's.
        std::optional<platform::ml::DictionaryFeatureProvider> result;
        runner::Report report;
        for (int i = 0; i <= runs; ++i) {
            report.start();
            result.reset();
            result = model->predict(provider);
            report.stop();
        }
        report.print(loadSeconds);
        if (argc > 5) {
            const auto output = result->multiArray(model->description().outputs.at(0).name);
            std::vector<float> values(output.count());
            platform::ml::MultiArray dense(output.shape(), platform::ml::MultiArrayDataType::float32);
            platform::ml::copyElements(output, dense);
            std::ofstream out(argv[5], std::ios::binary);
            out.write(reinterpret_cast<const char*>(dense.data<float>()), static_cast<std::streamsize>(dense.count() * sizeof(float)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encoder_runner: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The peer's side of the encoder comparison (bench/encoder/compare-encoder): loads the ONNX file
// in ONNX Runtime through its C API, from the library LIBRARY (onnxruntime-node's
// libonnxruntime.so.1, or a copy of it held to AVX2), with THREADS intra-op threads, times the
// first prediction and then RUNS more, and prints one JSON line like encoder_runner's. With
// OUTPUT, writes the last output there as raw float32.
//
// The package ships no C header, so the few entries of the API's function table used here are
// declared below by their place in it; the table only ever grows at its end, and the runner
// checks the library's version and a round trip through the status entries before trusting it.
//
// Usage: peer_runner LIBRARY MODEL.onnx INPUT.bin SHAPE(a,b,c) THREADS RUNS [OUTPUT.bin]
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunnerReport.h"

namespace {

constexpr const char* peerVersion = "1.31.1";
// The API version the entries below belong to; a later library serves it unchanged.
constexpr std::uint32_t apiVersion = 1;

struct OrtStatus;
using Status = OrtStatus*;

struct ApiBase {
    const void* (*getApi)(std::uint32_t version);
    const char* (*getVersionString)();
};

// The places in the function table (the API of version 1).
enum Entry : std::size_t {
    createStatus = 0,
    getErrorCode = 1,
    getErrorMessage = 2,
    createEnv = 3,
    createSession = 7,
    run = 9,
    createSessionOptions = 10,
    setSessionExecutionMode = 13,
    setSessionGraphOptimizationLevel = 23,
    setIntraOpNumThreads = 24,
    setInterOpNumThreads = 25,
    sessionGetInputName = 36,
    sessionGetOutputName = 37,
    createTensorWithDataAsOrtValue = 49,
    getTensorMutableData = 51,
    getTensorShapeElementCount = 64,
    getTensorTypeAndShape = 65,
    createCpuMemoryInfo = 69,
    getAllocatorWithDefaultOptions = 78,
    releaseStatus = 93,
    releaseValue = 96,
    releaseTensorTypeAndShapeInfo = 99,
};

constexpr int loggingWarning = 2;
constexpr int executionSequential = 0;
constexpr int optimizeAll = 99;
constexpr int allocatorArena = 1;
constexpr int memoryDefault = 0;
constexpr int elementFloat = 1;

class Peer {
public:
    explicit Peer(const char* library) {
        handle_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(std::string("cannot load ") + library + ": " + dlerror());
        auto base = reinterpret_cast<const ApiBase* (*)()>(dlsym(handle_, "OrtGetApiBase"));
        if (!base) throw std::runtime_error(std::string(library) + " has no OrtGetApiBase");
        const std::string version = base()->getVersionString();
        if (version != peerVersion)
            throw std::runtime_error(std::string(library) + " is ONNX Runtime " + version + ", not " + peerVersion +
                                     ": the entries this runner uses were checked against " + peerVersion);
        table_ = static_cast<void* const*>(base()->getApi(apiVersion));
        if (!table_) throw std::runtime_error("ONNX Runtime does not serve API version 1");
        // A status made, read and released: the first entries and the release are where expected.
        Status probe = call<Status (*)(int, const char*)>(createStatus)(6, "probe");
        const bool sound = probe && call<int (*)(const OrtStatus*)>(getErrorCode)(probe) == 6 &&
                           std::strcmp(call<const char* (*)(const OrtStatus*)>(getErrorMessage)(probe), "probe") == 0;
        call<void (*)(OrtStatus*)>(releaseStatus)(probe);
        if (!sound) throw std::runtime_error("the API table of " + std::string(library) + " is not laid out as expected");
    }

    template <typename F>
    F call(Entry entry) const {
        return reinterpret_cast<F>(table_[entry]);
    }

    // Throws the status's message, if any.
    void check(Status status, const char* what) const {
        if (!status) return;
        const std::string message = call<const char* (*)(const OrtStatus*)>(getErrorMessage)(status);
        call<void (*)(OrtStatus*)>(releaseStatus)(status);
        throw std::runtime_error(std::string(what) + ": " + message);
    }

private:
    void* handle_ = nullptr;
    void* const* table_ = nullptr;
};

std::vector<std::int64_t> parseShape(const std::string& text) {
    std::vector<std::int64_t> shape;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) shape.push_back(std::stoll(part));
    return shape;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s LIBRARY MODEL.onnx INPUT.bin SHAPE THREADS RUNS [OUTPUT.bin]\n", argv[0]);
        return 2;
    }
    try {
        const auto loadStart = runner::now();
        const Peer ort(argv[1]);
        void *env = nullptr, *options = nullptr, *session = nullptr, *memory = nullptr, *allocator = nullptr;
        ort.check(ort.call<Status (*)(int, const char*, void**)>(createEnv)(loggingWarning, "peer_runner", &env), "CreateEnv");
        ort.check(ort.call<Status (*)(void**)>(createSessionOptions)(&options), "CreateSessionOptions");
        ort.check(ort.call<Status (*)(void*, int)>(setIntraOpNumThreads)(options, std::atoi(argv[5])), "SetIntraOpNumThreads");
        ort.check(ort.call<Status (*)(void*, int)>(setInterOpNumThreads)(options, 1), "SetInterOpNumThreads");
        ort.check(ort.call<Status (*)(void*, int)>(setSessionExecutionMode)(options, executionSequential), "SetSessionExecutionMode");
        ort.check(ort.call<Status (*)(void*, int)>(setSessionGraphOptimizationLevel)(options, optimizeAll), "SetSessionGraphOptimizationLevel");
        ort.check(ort.call<Status (*)(void*, const char*, void*, void**)>(createSession)(env, argv[2], options, &session), "CreateSession");
        ort.check(ort.call<Status (*)(void**)>(getAllocatorWithDefaultOptions)(&allocator), "GetAllocatorWithDefaultOptions");
        char *inputName = nullptr, *outputName = nullptr;
        ort.check(ort.call<Status (*)(void*, std::size_t, void*, char**)>(sessionGetInputName)(session, 0, allocator, &inputName),
                  "SessionGetInputName");
        ort.check(ort.call<Status (*)(void*, std::size_t, void*, char**)>(sessionGetOutputName)(session, 0, allocator, &outputName),
                  "SessionGetOutputName");
        const double loadSeconds = runner::seconds(runner::now() - loadStart);

        const std::vector<std::int64_t> shape = parseShape(argv[4]);
        std::size_t count = 1;
        for (std::int64_t d : shape) count *= static_cast<std::size_t>(d);
        std::vector<float> features(count);
        std::ifstream in(argv[3], std::ios::binary);
        in.read(reinterpret_cast<char*>(features.data()), static_cast<std::streamsize>(count * sizeof(float)));
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[3]);
        ort.check(ort.call<Status (*)(int, int, void**)>(createCpuMemoryInfo)(allocatorArena, memoryDefault, &memory), "CreateCpuMemoryInfo");
        void* input = nullptr;
        ort.check(ort.call<Status (*)(const void*, void*, std::size_t, const std::int64_t*, std::size_t, int, void**)>(
                      createTensorWithDataAsOrtValue)(memory, features.data(), count * sizeof(float), shape.data(), shape.size(),
                                                      elementFloat, &input),
                  "CreateTensorWithDataAsOrtValue");

        // Each prediction makes a fresh output, as the node binding's do; its time includes letting
        // the previous one go, as encoder_runner's does.
        void* output = nullptr;
        const auto release = ort.call<void (*)(void*)>(releaseValue);
        runner::Report report;
        const int runs = std::atoi(argv[6]);
        for (int i = 0; i <= runs; ++i) {
            report.start();
            if (output) release(output);
            output = nullptr;
            ort.check(ort.call<Status (*)(void*, const void*, const char* const*, const void* const*, std::size_t, const char* const*,
                                          std::size_t, void**)>(run)(session, nullptr, &inputName, &input, 1, &outputName, 1, &output),
                      "Run");
            report.stop();
        }
        report.print(loadSeconds);
        if (argc > 7) {
            void* info = nullptr;
            std::size_t values = 0;
            float* data = nullptr;
            ort.check(ort.call<Status (*)(const void*, void**)>(getTensorTypeAndShape)(output, &info), "GetTensorTypeAndShape");
            ort.check(ort.call<Status (*)(const void*, std::size_t*)>(getTensorShapeElementCount)(info, &values), "GetTensorShapeElementCount");
            ort.call<void (*)(void*)>(releaseTensorTypeAndShapeInfo)(info);
            ort.check(ort.call<Status (*)(void*, void**)>(getTensorMutableData)(output, reinterpret_cast<void**>(&data)), "GetTensorMutableData");
            std::ofstream out(argv[7], std::ios::binary);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(values * sizeof(float)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer_runner: %s\n", e.what());
        return 1;
    }
    return 0;
}

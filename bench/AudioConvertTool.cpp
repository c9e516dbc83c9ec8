// Converts an audio file to 16 kHz mono with the package's converter, for
// timing against a command-line converter:
//   audio_convert IN OUT.wav       whole file in memory, written as 16-bit WAV
//   audio_convert --streaming IN   through the disk-backed sample source
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "platform/audio/AudioFile.h"

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--streaming") {
            auto result = korvane::AudioSourceFactory().makeDiskBackedSource(argv[2], 16000);
            std::printf("%lld samples in %.3f s\n", static_cast<long long>(result.source.sampleCount()), result.loadDuration);
            result.source.cleanup();
            return 0;
        }
        if (argc != 3) {
            std::fprintf(stderr, "usage: audio_convert IN OUT.wav | audio_convert --streaming IN\n");
            return 2;
        }
        const auto samples = korvane::AudioConverter(16000.0).resampleAudioFile(argv[1]);
        using namespace platform::audio;
        auto out = AudioFile::createForWriting(argv[2], *AudioFormat::make(CommonFormat::int16, 16000, 1, false));
        PcmBuffer block(*AudioFormat::standard(16000, 1), 65536);
        for (std::size_t offset = 0; offset < samples.size(); offset += block.frameCapacity()) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block.frameCapacity(), samples.size() - offset));
            block.assignChannel(0, samples.data() + offset, n);
            block.setFrameLength(n);
            out.write(block);
        }
        out.close();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "audio_convert: %s\n", error.what());
        return 1;
    }
}

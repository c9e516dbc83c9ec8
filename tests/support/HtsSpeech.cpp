#include "support/HtsSpeech.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "korvane/shared/StringUtils.h"

extern char** environ;

namespace testsupport {

void speakWithHts(const std::string& text, const std::filesystem::path& output) {
    const std::filesystem::path script = output.string() + ".txt";
    std::ofstream(script) << text << "\n";
    std::vector<std::string> args = {"text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", output.string(), script.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "text2wave", nullptr, nullptr, argv.data(), environ);
    int status = 0;
    while (spawned == 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::filesystem::remove(script);
    if (spawned != 0) throw std::runtime_error("text2wave (festival) is needed");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !std::filesystem::exists(output))
        throw std::runtime_error("text2wave failed on: " + text);
}

const std::array<std::string_view, 12>& everydaySentences() {
    static constexpr std::array<std::string_view, 12> sentences{
        "please call me when you get home",
        "the meeting starts at ten tomorrow morning",
        "i will send you the report by friday",
        "can you pick up some milk on the way",
        "thank you for your help today",
        "let us meet for lunch next week",
        "the weather is nice this afternoon",
        "i need to finish this work before dinner",
        "we should talk about the new project",
        "the train leaves at seven in the evening",
        "i am going to the store after work",
        "do you want to have dinner with us tonight",
    };
    return sentences;
}

namespace {
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || (c == '\'' && !word.empty())) {
            word += char(std::tolower(u));
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}
}  // namespace

WordErrors wordErrors(std::string_view reference, std::string_view hypothesis) {
    const auto expected = words(reference);
    return {korvane::StringUtils::levenshteinDistance(expected, words(hypothesis)), int(expected.size())};
}

}  // namespace testsupport

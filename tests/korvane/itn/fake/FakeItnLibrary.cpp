// A stand-in for the native normalisation library: every function marks its
// output so tests can see which one ran and what text it was given.
// FAKE_ITN_MINIMAL exports only the three functions the binding requires;
// FAKE_ITN_NO_VERSION exports everything but nemo_version.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
std::string lastInput;
bool nullResults = false;
int outstanding = 0;
std::map<std::string, std::string> rules;

char* answer(const std::string& marker, const char* input) {
    lastInput = input;
    if (nullResults) return nullptr;
    std::string text = marker + "[" + input + "]";
    ++outstanding;
    return strdup(text.c_str());
}
}  // namespace

extern "C" {

char* nemo_normalize(const char* text) {
    return answer("N", text);
}

void nemo_free_string(char* text) {
    --outstanding;
    std::free(text);
}

#ifndef FAKE_ITN_NO_VERSION
const char* nemo_version() {
    return "fake-itn 1.0";
}
#endif

#ifndef FAKE_ITN_MINIMAL
char* nemo_normalize_sentence(const char* text) {
    return answer("S", text);
}
char* nemo_normalize_sentence_with_max_span(const char* text, std::uint32_t span) {
    return answer("M" + std::to_string(span), text);
}
void nemo_add_rule(const char* spoken, const char* written) {
    rules[spoken] = written;
}
std::int32_t nemo_remove_rule(const char* spoken) {
    return static_cast<std::int32_t>(rules.erase(spoken));
}
void nemo_clear_rules() {
    rules.clear();
}
std::uint32_t nemo_rule_count() {
    return static_cast<std::uint32_t>(rules.size());
}
#endif

// Controls for the tests.
const char* fake_itn_last_input() {
    return lastInput.c_str();
}
void fake_itn_set_null_results(int on) {
    nullResults = on != 0;
}
int fake_itn_outstanding_strings() {
    return outstanding;
}
}

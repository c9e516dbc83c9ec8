#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "korvane/itn/TextNormalizer.h"

using korvane::ASRResult;
using korvane::TextNormalizer;

namespace {

// One of the fake libraries, opened privately so that it stays out of the
// process's global symbols.
class FakeLibrary {
public:
    explicit FakeLibrary(const char* path, int mode = RTLD_NOW | RTLD_LOCAL) : handle_(::dlopen(path, mode)) {
        if (!handle_) ADD_FAILURE() << ::dlerror();
    }
    ~FakeLibrary() {
        if (handle_) ::dlclose(handle_);
    }
    void* handle() const { return handle_; }

    std::string lastInput() const { return control<const char* (*)()>("fake_itn_last_input")(); }
    void setNullResults(bool on) const { control<void (*)(int)>("fake_itn_set_null_results")(on ? 1 : 0); }
    int outstandingStrings() const { return control<int (*)()>("fake_itn_outstanding_strings")(); }

private:
    template <typename F>
    F control(const char* name) const {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }
    void* handle_;
};

ASRResult sampleResult(std::string text) {
    return ASRResult{.text = std::move(text),
                     .confidence = 0.9f,
                     .duration = 2.5,
                     .processingTime = 0.25,
                     .tokenTimings = std::vector<korvane::TokenTiming>{{" ten", 12, 0.0, 0.08, 0.95f}},
                     .performanceMetrics = korvane::ASRPerformanceMetrics{0.1, 0.2, 0.3, 0.6, 4.2f, 512.f, std::nullopt},
                     .ctcDetectedTerms = std::vector<std::string>{"Ravik"},
                     .ctcAppliedTerms = std::vector<std::string>{}};
}

void expectUnavailable(const TextNormalizer& normalizer) {
    EXPECT_FALSE(normalizer.isNativeAvailable());
    for (const char* text : {"ten  percent", "  two apples ", ""}) {
        EXPECT_EQ(normalizer.normalize(text), text);
        EXPECT_EQ(normalizer.normalizeSentence(text), text);
        EXPECT_EQ(normalizer.normalizeSentence(text, 3), text);
    }
    normalizer.addRule("one", "1");
    normalizer.clearRules();
    EXPECT_EQ(normalizer.ruleCount(), 0);
    EXPECT_FALSE(normalizer.removeRule("one"));
    EXPECT_EQ(normalizer.version(), std::nullopt);
    auto result = sampleResult("ten  percent");
    EXPECT_EQ(normalizer.normalize(result), result);
}

}  // namespace

TEST(TextNormalizer, WithoutTheLibraryEverythingIsUnchanged) {
    expectUnavailable(TextNormalizer(nullptr));
    FakeLibrary noVersion(FAKE_ITN_NO_VERSION);
    // One required function missing leaves even the optional ones unbound.
    expectUnavailable(TextNormalizer(noVersion.handle()));
}

TEST(TextNormalizer, SentencesWithSymbolWordsReachTheLibraryWithSingleSpaces) {
    FakeLibrary lib(FAKE_ITN_FULL);
    TextNormalizer normalizer(lib.handle());
    ASSERT_TRUE(normalizer.isNativeAvailable());

    struct Case {
        const char* input;
        const char* reachesLibrary;
    };
    const Case cases[] = {
        {"  fifty  PerCent of  it ", "fifty PerCent of it"},
        {"a  slash b", "a slash b"},
        {"two  apples  ", "two  apples  "},          // no symbol word: left exactly as it was
        {"slashes  and dots", "slashes  and dots"},  // only whole words count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizer.normalizeSentence(c.input), std::string("S[") + c.reachesLibrary + "]") << c.input;
        EXPECT_EQ(lib.lastInput(), c.reachesLibrary);
    }
    EXPECT_EQ(normalizer.normalizeSentence("a  dot", 4), "M4[a dot]");
    // The expression form has no word filter.
    EXPECT_EQ(normalizer.normalize("ten  percent"), "N[ten  percent]");
    EXPECT_EQ(normalizer.normalize("bad \xFF byte"), "N[bad \xEF\xBF\xBD byte]");
    EXPECT_EQ(lib.outstandingStrings(), 0);
    EXPECT_EQ(normalizer.version(), "fake-itn 1.0");
}

TEST(TextNormalizer, NullResultsGiveTheFilteredInput) {
    FakeLibrary lib(FAKE_ITN_FULL);
    TextNormalizer normalizer(lib.handle());
    lib.setNullResults(true);
    EXPECT_EQ(normalizer.normalize("ten  percent"), "ten  percent");
    EXPECT_EQ(normalizer.normalizeSentence("ten  percent"), "ten percent");
    EXPECT_EQ(normalizer.normalizeSentence("ten  percent", 2), "ten percent");
    EXPECT_EQ(lib.lastInput(), "ten percent");
    lib.setNullResults(false);
}

TEST(TextNormalizer, OnlyTheRequiredFunctionsFallBackToNormalize) {
    FakeLibrary lib(FAKE_ITN_MINIMAL);
    TextNormalizer normalizer(lib.handle());
    ASSERT_TRUE(normalizer.isNativeAvailable());
    EXPECT_EQ(normalizer.normalizeSentence("one  hash  two", 9), "N[one hash two]");
    EXPECT_EQ(normalizer.normalizeSentence("one  two"), "N[one  two]");
    normalizer.addRule("one", "1");
    EXPECT_EQ(normalizer.ruleCount(), 0);
    EXPECT_FALSE(normalizer.removeRule("one"));
    EXPECT_EQ(normalizer.version(), "fake-itn 1.0");
}

TEST(TextNormalizer, RulesGoToTheLibrary) {
    FakeLibrary lib(FAKE_ITN_FULL);
    TextNormalizer normalizer(lib.handle());
    normalizer.clearRules();
    normalizer.addRule("one", "1");
    normalizer.addRule("two", "2");
    EXPECT_EQ(normalizer.ruleCount(), 2);
    EXPECT_TRUE(normalizer.removeRule("one"));
    EXPECT_FALSE(normalizer.removeRule("one"));
    normalizer.clearRules();
    EXPECT_EQ(normalizer.ruleCount(), 0);
}

TEST(TextNormalizer, ResultsKeepEverythingButMetricsWhenTheTextChanges) {
    FakeLibrary lib(FAKE_ITN_FULL);
    TextNormalizer normalizer(lib.handle());
    auto result = sampleResult("ten  percent");
    auto changed = normalizer.normalize(result);
    auto expected = result;
    expected.text = "S[ten percent]";
    expected.performanceMetrics.reset();
    EXPECT_EQ(changed, expected);

    lib.setNullResults(true);
    auto plain = sampleResult("two  apples");
    EXPECT_EQ(normalizer.normalize(plain), plain);
    lib.setNullResults(false);
}

TEST(TextNormalizer, BindsToALibraryAlreadyLoadedIntoTheProcess) {
    // Loading into the global namespace cannot be undone, so it happens in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a freshly started child
    EXPECT_EXIT(
        {
            TextNormalizer before;
            bool ok = !before.isNativeAvailable();
            FakeLibrary global(FAKE_ITN_FULL, RTLD_NOW | RTLD_GLOBAL);
            TextNormalizer after;
            ok =
                ok && after.isNativeAvailable() && after.normalizeSentence("a  colon") == "S[a colon]" && after.version() == "fake-itn 1.0";
            // An instance keeps the binding it was made with.
            ok = ok && !before.isNativeAvailable() && before.normalize("a") == "a";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// Natural-log probabilities of the word segmenter's hidden Markov model, every table in state
// order (begin, middle, end, single). Emission rows are keyed by character in NFC. Copies share
// the emission table.
class MandarinJiebaHmmTables {
public:
    using Row = std::array<double, 4>;
    using Emission = std::unordered_map<std::string, Row>;

    // Every state's emission score for a character without a row.
    static constexpr double unknownCharLogProb = -3.14e38;

    class LoadError : public platform::Error {
    public:
        enum class Kind { truncated, wrongSize };
        static LoadError truncated(const std::string& name);
        static LoadError wrongSize(const std::string& name, std::int64_t expected, std::int64_t actual);

        Kind kind() const { return kind_; }
        const std::string& name() const { return name_; }
        // The sizes of wrongSize, in bytes.
        std::int64_t expected() const { return expected_; }
        std::int64_t actual() const { return actual_; }

    private:
        LoadError(Kind kind, std::string name, std::string description);
        Kind kind_;
        std::string name_;
        std::int64_t expected_ = 0;
        std::int64_t actual_ = 0;
    };

    // The contents of "jieba_hmm_start.bin", "jieba_hmm_trans.bin" and "jieba_hmm_emit.bin".
    struct Files {
        std::string start;
        std::string trans;
        std::string emit;
    };

    // trans[from][to]. Emission keys should be single characters; each is stored under its NFC form.
    MandarinJiebaHmmTables(const Row& start, const std::array<Row, 4>& trans, const Emission& emit);
    // The three files' bytes: 16 bytes, 64 bytes, and 20-byte records of a scalar value and its four
    // scores; little-endian 32-bit values. Throws LoadError.
    MandarinJiebaHmmTables(std::string_view startData, std::string_view transData, std::string_view emitData);

    // Reads the three files of the folder, each whole. Throws the file system's errors and LoadError.
    static MandarinJiebaHmmTables load(const std::filesystem::path& directory);

    // The three files for these tables: values narrowed to 32-bit floats, emission records in
    // ascending order of scalar value.
    Files encoded() const;

    const Row& start() const { return start_; }
    const std::array<Row, 4>& trans() const { return trans_; }
    const Emission& emit() const { return emission_->byKey; }

    // The row of one character, compared under canonical equivalence; nullptr when it has none.
    const Row* emission(std::string_view character) const;

private:
    // Single-scalar keys in an open-addressing table: the segmenter looks one up per character.
    struct ScalarIndex {
        struct Slot {
            std::uint32_t scalar;  // a value above U+10FFFF marks an empty slot
            std::uint32_t row;
        };
        std::vector<Slot> slots;
        std::vector<Row> rows;
        int shift = 32;
        const Row* find(char32_t scalar) const;
    };
    struct Index {
        Emission byKey;
        ScalarIndex byScalar;
    };

    struct Parsed {
        Row start{};
        std::array<Row, 4> trans{};
        Emission emit;
    };
    explicit MandarinJiebaHmmTables(const Parsed& parsed);
    static Parsed parse(std::string_view startData, std::string_view transData, std::string_view emitData);

    Row start_;
    std::array<Row, 4> trans_;
    std::shared_ptr<const Index> emission_;
};

}  // namespace korvane

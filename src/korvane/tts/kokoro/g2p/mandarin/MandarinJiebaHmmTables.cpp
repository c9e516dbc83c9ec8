#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmmTables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/sys/FileIO.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane {

namespace {

constexpr std::size_t recordSize = 20;
constexpr std::uint32_t emptySlot = 0xFFFFFFFFu;

std::uint32_t u32At(std::string_view data, std::size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

double floatAt(std::string_view data, std::size_t offset) {
    return static_cast<double>(std::bit_cast<float>(u32At(data, offset)));
}

void appendFloat(std::string& out, double value) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    for (int k = 0; k < 4; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

void appendU32(std::string& out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

MandarinJiebaHmmTables::Row readRow(std::string_view data, std::size_t offset) {
    return {floatAt(data, offset), floatAt(data, offset + 4), floatAt(data, offset + 8), floatAt(data, offset + 12)};
}

std::uint32_t slotOf(char32_t scalar, int shift) {
    return shift >= 32 ? 0 : static_cast<std::uint32_t>((static_cast<std::uint32_t>(scalar) * 2654435769u) >> shift);
}

std::string hex(std::uint32_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace

MandarinJiebaHmmTables::LoadError::LoadError(Kind kind, std::string name, std::string description)
    : Error(std::move(description)), kind_(kind), name_(std::move(name)) {}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::truncated(const std::string& name) {
    return LoadError(Kind::truncated, name, "Jieba HMM table " + name + " is truncated");
}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::wrongSize(const std::string& name, std::int64_t expected,
                                                                               std::int64_t actual) {
    LoadError error(Kind::wrongSize, name,
                    "Jieba HMM table " + name + " has size " + std::to_string(actual) + " bytes, expected " + std::to_string(expected));
    error.expected_ = expected;
    error.actual_ = actual;
    return error;
}

const MandarinJiebaHmmTables::Row* MandarinJiebaHmmTables::ScalarIndex::find(char32_t scalar) const {
    if (slots.empty()) return nullptr;
    const std::uint32_t mask = static_cast<std::uint32_t>(slots.size() - 1);
    for (std::uint32_t slot = slotOf(scalar, shift);; slot = (slot + 1) & mask) {
        const auto& entry = slots[slot];
        if (entry.scalar == scalar) return &rows[entry.row];
        if (entry.scalar == emptySlot) return nullptr;
    }
}

MandarinJiebaHmmTables::MandarinJiebaHmmTables(const Row& start, const std::array<Row, 4>& trans, const Emission& emit)
    : start_(start), trans_(trans) {
    auto index = std::make_shared<Index>();
    for (const auto& [character, row] : emit) index->byKey.insert_or_assign(MandarinCharacters::key(character), row);

    auto& byScalar = index->byScalar;
    for (const auto& [character, row] : index->byKey)
        if (MandarinCharacters::singleScalar(character)) byScalar.rows.push_back(row);
    // At most half full, so probes stay short.
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < 2 * byScalar.rows.size()) {
        capacity *= 2;
        ++bits;
    }
    byScalar.shift = 32 - bits;
    byScalar.slots.assign(capacity, {emptySlot, 0});
    std::uint32_t row = 0;
    for (const auto& [character, values] : index->byKey) {
        const auto scalar = MandarinCharacters::singleScalar(character);
        if (!scalar) continue;
        std::uint32_t slot = slotOf(*scalar, byScalar.shift);
        while (byScalar.slots[slot].scalar != emptySlot) slot = (slot + 1) & static_cast<std::uint32_t>(capacity - 1);
        byScalar.slots[slot] = {static_cast<std::uint32_t>(*scalar), row++};
    }
    emission_ = std::move(index);
}

MandarinJiebaHmmTables::MandarinJiebaHmmTables(std::string_view startData, std::string_view transData, std::string_view emitData)
    : MandarinJiebaHmmTables(parse(startData, transData, emitData)) {}

MandarinJiebaHmmTables::MandarinJiebaHmmTables(const Parsed& parsed) : MandarinJiebaHmmTables(parsed.start, parsed.trans, parsed.emit) {}

MandarinJiebaHmmTables::Parsed MandarinJiebaHmmTables::parse(std::string_view startData, std::string_view transData,
                                                             std::string_view emitData) {
    Parsed parsed;
    if (startData.size() != 16) throw LoadError::wrongSize("start", 16, static_cast<std::int64_t>(startData.size()));
    parsed.start = readRow(startData, 0);
    if (transData.size() != 64) throw LoadError::wrongSize("trans", 64, static_cast<std::int64_t>(transData.size()));
    for (std::size_t from = 0; from < 4; ++from) parsed.trans[from] = readRow(transData, 16 * from);
    if (emitData.size() % recordSize != 0) throw LoadError::truncated("emit (size not a multiple of " + std::to_string(recordSize) + ")");
    parsed.emit.reserve(emitData.size() / recordSize);
    for (std::size_t offset = 0; offset < emitData.size(); offset += recordSize) {
        const std::uint32_t scalar = u32At(emitData, offset);
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) throw LoadError::truncated("emit codepoint U+" + hex(scalar));
        std::string character;
        platform::text::appendUtf8(character, static_cast<char32_t>(scalar));
        parsed.emit.insert_or_assign(MandarinCharacters::key(character), readRow(emitData, offset + 4));
    }
    return parsed;
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::load(const std::filesystem::path& directory) {
    const auto start = platform::sys::readFile(directory / KokoroAneConstants::jiebaHmmStartFile);
    const auto trans = platform::sys::readFile(directory / KokoroAneConstants::jiebaHmmTransFile);
    const auto emit = platform::sys::readFile(directory / KokoroAneConstants::jiebaHmmEmitFile);
    return MandarinJiebaHmmTables(start, trans, emit);
}

MandarinJiebaHmmTables::Files MandarinJiebaHmmTables::encoded() const {
    Files files;
    for (const double value : start_) appendFloat(files.start, value);
    for (const auto& row : trans_)
        for (const double value : row) appendFloat(files.trans, value);
    std::vector<std::pair<char32_t, const Row*>> records;
    records.reserve(emit().size());
    for (const auto& [character, row] : emit())
        if (const auto scalar = platform::text::firstScalar(character)) records.emplace_back(*scalar, &row);
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    files.emit.reserve(records.size() * recordSize);
    for (const auto& [scalar, row] : records) {
        appendU32(files.emit, static_cast<std::uint32_t>(scalar));
        for (const double value : *row) appendFloat(files.emit, value);
    }
    return files;
}

const MandarinJiebaHmmTables::Row* MandarinJiebaHmmTables::emission(std::string_view character) const {
    if (!character.empty() && MandarinCharacters::simpleScalarLength(character, 0) == character.size())
        return emission_->byScalar.find(*MandarinCharacters::singleScalar(character));
    const auto key = MandarinCharacters::key(character);
    if (const auto scalar = MandarinCharacters::singleScalar(key)) return emission_->byScalar.find(*scalar);
    const auto found = emission_->byKey.find(key);
    return found == emission_->byKey.end() ? nullptr : &found->second;
}

}  // namespace korvane

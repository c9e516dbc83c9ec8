#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/shared/NpyReader.h"
#include "support/NpyWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::NpyReader::DType;
namespace NpyReader = korvane::NpyReader;
namespace npy = testsupport::npy;

std::string reasonFor(const std::string& bytes) {
    const auto error = testsupport::thrownError<MagpieError>([&] { NpyReader::parse(bytes, "w.npy"); });
    EXPECT_EQ(error.kind(), MagpieError::Kind::invalidNpyFile);
    EXPECT_EQ(error.path(), "w.npy");
    EXPECT_EQ(error.description(), "Invalid .npy file at w.npy: " + error.reason());
    return error.reason();
}

TEST(NpyReader, ReadsEachTypeInFileOrder) {
    const auto floats = NpyReader::parse(npy::float32({3}, {1.5f, -2.0f, 1e-30f}), "a");
    EXPECT_EQ(floats.shape, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(floats.dtype, DType::float32);
    EXPECT_EQ(floats.data, (std::vector<float>{1.5f, -2.0f, 1e-30f}));

    const auto ints = NpyReader::parse(npy::int32({2, 2}, {7, -3, 16777217, INT32_MIN}), "b");
    EXPECT_EQ(ints.shape, (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(ints.dtype, DType::int32);
    // Integers round to the nearest float.
    EXPECT_EQ(ints.data, (std::vector<float>{7.0f, -3.0f, 16777216.0f, -2147483648.0f}));

    const auto empty = NpyReader::parse(npy::float32({0}, {}), "c");
    EXPECT_EQ(empty.shape, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(empty.count(), 0u);
}

TEST(NpyReader, WidensHalvesExactly) {
    const auto array = NpyReader::parse(npy::float16({2, 3}, {0x0001, 0x7C00, 0x8000, 0x3C00, 0x7D55, 0x83FF}), "h");
    EXPECT_EQ(array.dtype, DType::float16);
    ASSERT_EQ(array.count(), 6u);
    EXPECT_EQ(array.data[0], std::ldexp(1.0f, -24));
    EXPECT_EQ(array.data[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(array.data[2]), 0x80000000u);  // -0
    EXPECT_EQ(array.data[3], 1.0f);
    // A signalling NaN keeps its payload, moved to the top of the float's mantissa.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(array.data[4]), 0x7F800000u | (0x155u << 13));
    EXPECT_EQ(array.data[5], -1023.0f * std::ldexp(1.0f, -24));  // the largest subnormal, negative
}

TEST(NpyReader, AcceptsEveryByteOrderMarkAndHeaderVersion) {
    for (const char* descr : {"<f4", "|f4", "=f4"}) {
        const auto array = NpyReader::parse(npy::file(npy::header(descr, {1}), std::string("\0\0\x80\x3F", 4)), "x");
        EXPECT_EQ(array.data, (std::vector<float>{1.0f})) << descr;
    }
    for (unsigned major : {2u, 3u}) {
        const auto array = NpyReader::parse(npy::float32({2}, {4.0f, 5.0f}, major), "x");
        EXPECT_EQ(array.data, (std::vector<float>{4.0f, 5.0f})) << major;
    }
    // A header as a hand-written file may have it: keys in any order, odd spacing, a long
    // integer suffix that is skipped.
    const auto loose =
        NpyReader::parse(npy::file("{'shape':( 2 ,3L, 1 ,),'fortran_order':False,'descr':'|i4'}", std::string(8, '\0')), "x");
    EXPECT_EQ(loose.shape, (std::vector<std::int64_t>{2, 1}));
}

TEST(NpyReader, RefusesEachMalformationWithItsReason) {
    const std::string good = npy::float32({2}, {1, 2});
    const auto replaced = [&](std::size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    const std::string payload8(8, '\0');
    struct Case {
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {good.substr(0, 9), "file too small"},
        {replaced(0, 'x'), "bad magic byte 0"},
        {replaced(5, 'y'), "bad magic byte 5"},
        {std::string("\x93NUMPY\x02\x00\x00\x00", 10), "truncated v2 header"},
        {std::string("\x93NUMPY\x03\x00\x00\x00\x00", 11), "truncated v2 header"},
        {replaced(6, 4), "unsupported NPY version 4.0"},
        {replaced(7, 9).replace(6, 1, 1, '\0'), "unsupported NPY version 0.9"},
        {good.substr(0, 40), "header out of range"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (2,), 'x': '\xC3\xA9'}", payload8), "non-ASCII header"},
        {npy::file("{'fortran_order': False, 'shape': (2,)}", payload8), "missing header key 'descr'"},
        {npy::file("{'descr': '<f4', 'shape': (2,)}", payload8), "missing header key 'fortran_order'"},
        {npy::file("{'shape': (2,), 'fortran_order': False, 'descr': ", payload8), "missing value for 'descr'"},
        {npy::file("{'shape': (2,), 'fortran_order': False, 'descr': '<f4", payload8), "unterminated value for 'descr'"},
        {npy::file("{'descr': '<f4', 'shape': (2,), 'fortran_order': 0}", payload8), "missing bool value for 'fortran_order'"},
        {npy::file("{'descr': '>f4', 'fortran_order': False}", payload8), "missing 'shape' key"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': 2}", payload8), "missing '(' in shape"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (2,", payload8), "missing ')' in shape"},
        {npy::file(npy::header("<f4", {}), payload8), "could not parse shape ''"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (x, y), }", payload8), "could not parse shape 'x, y'"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (-2, 1), }", payload8), "could not parse shape '-2, 1'"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (9223372036854775808,), }", payload8),
         "could not parse shape '9223372036854775808,'"},
        {npy::file("{'descr': '<f4', 'fortran_order': False, 'shape': (4294967296, 4294967296), }", payload8),
         "could not parse shape '4294967296, 4294967296'"},
        {npy::file(npy::header(">f4", {2}), payload8), "unsupported dtype '>f4'"},
        {npy::file(npy::header("<f8", {1}), payload8), "unsupported dtype '<f8'"},
        {npy::file(npy::header("<f4", {2}, true), payload8), "Fortran-order arrays are not supported"},
        {good + "x", "payload size mismatch (expected 8, file has 9)"},
        {good.substr(0, good.size() - 1), "payload size mismatch (expected 8, file has 7)"},
    };
    // Reading a file checks its header from the file's start and its size from the file.
    testsupport::TemporaryDirectory folder;
    for (const auto& c : cases) {
        EXPECT_EQ(reasonFor(c.bytes), c.reason) << c.reason;
        const auto path = folder.write("w.npy", c.bytes);
        EXPECT_EQ(testsupport::thrownError<MagpieError>([&] { NpyReader::read(path); }).reason(), c.reason);
    }
}

TEST(NpyReader, AssertShapeNamesBothShapes) {
    const auto array = NpyReader::parse(npy::float32({8, 128}, std::vector<float>(1024)), "x");
    array.assertShape({8, 128}, "pos_emb.npy");
    const auto error = testsupport::thrownError<MagpieError>([&] { array.assertShape({8, 256}, "pos_emb.npy"); });
    EXPECT_EQ(error.description(), "Invalid .npy file at pos_emb.npy: expected shape [8, 256], got [8, 128]");
    EXPECT_THROW(array.assertShape({8, 128, 1}, "x"), MagpieError);
}

TEST(NpyReader, ReadingAFileGivesWhatParsingItsBytesGives) {
    testsupport::TemporaryDirectory folder;
    std::vector<std::uint16_t> halves(70000);
    std::vector<std::int32_t> ints(40000);
    std::vector<float> floats(3000);
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<std::uint16_t>(i * 7919);
    for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<std::int32_t>(i * 2654435761u);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i) / 7.0f;
    const std::string longHeader = "{'descr': '<f4', 'fortran_order': False, 'shape': (3000,), 'note': '" + std::string(5000, 'x') + "'}";
    const std::vector<std::string> files = {
        npy::float16({70000}, halves),  // widened in several chunks
        npy::int32({200, 200}, ints),
        npy::file(longHeader, std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * 4), 2),
        npy::float32({0}, {}),
    };
    for (const auto& bytes : files) {
        const auto parsed = NpyReader::parse(bytes, "x");
        const auto read = NpyReader::read(folder.write("x.npy", bytes));
        EXPECT_EQ(read.shape, parsed.shape);
        EXPECT_EQ(read.dtype, parsed.dtype);
        ASSERT_EQ(read.count(), parsed.count());
        // Bit for bit, NaN payloads included.
        if (read.count() > 0) {
            EXPECT_EQ(std::memcmp(read.data.data(), parsed.data.data(), read.count() * 4), 0);
        }
    }
    EXPECT_EQ(NpyReader::read(folder.write("x.npy", files[2])).data, floats);
}

TEST(NpyReader, ReadsAFileUnderItsName) {
    testsupport::TemporaryDirectory folder;
    const auto path = folder.write("speaker_0.npy", npy::float32({1, 2}, {3, 4}));
    EXPECT_EQ(NpyReader::read(path).data, (std::vector<float>{3, 4}));
    const auto bad = folder.write("sub/bad.npy", "short");
    EXPECT_EQ(testsupport::thrownError<MagpieError>([&] { NpyReader::read(bad); }).path(), "bad.npy");
    EXPECT_THROW(NpyReader::read(folder / "absent.npy"), platform::SystemError);
    EXPECT_THROW(NpyReader::read(folder / "sub"), platform::SystemError);
    // A file of unknown size is read whole.
    EXPECT_EQ(testsupport::thrownError<MagpieError>([&] { NpyReader::read("/proc/self/status"); }).reason(), "bad magic byte 0");
}

}  // namespace

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// NumPy ".npy" files as bytes, written the way NumPy writes them (a Python-literal header
// padded with blanks to a multiple of 64 bytes and ended by a line feed).
namespace testsupport::npy {

// A file around any header text and payload; version 1 has a 16-bit header length, 2 and 3 a
// 32-bit one.
std::string file(std::string_view header, std::string_view payload, unsigned major = 1, unsigned minor = 0);
// "{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3), }".
std::string header(std::string_view descr, const std::vector<std::int64_t>& shape, bool fortranOrder = false);

std::string float32(const std::vector<std::int64_t>& shape, const std::vector<float>& values, unsigned major = 1);
// Halves given by their bit patterns.
std::string float16(const std::vector<std::int64_t>& shape, const std::vector<std::uint16_t>& bits);
std::string int32(const std::vector<std::int64_t>& shape, const std::vector<std::int32_t>& values);

}  // namespace testsupport::npy

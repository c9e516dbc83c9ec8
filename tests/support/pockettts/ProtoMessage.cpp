#include "support/pockettts/ProtoMessage.h"

#include <cstring>

namespace testsupport::pockettts {

std::string ProtoMessage::varint(std::uint64_t value) {
    std::string out;
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value != 0);
    return out;
}

ProtoMessage& ProtoMessage::varintField(std::uint64_t field, std::uint64_t value) {
    bytes_ += key(field, 0) + varint(value);
    return *this;
}

ProtoMessage& ProtoMessage::bytesField(std::uint64_t field, std::string_view bytes) {
    bytes_ += key(field, 2) + varint(bytes.size());
    bytes_ += bytes;
    return *this;
}

ProtoMessage& ProtoMessage::floatField(std::uint64_t field, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bytes_ += key(field, 5);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
}

ProtoMessage& ProtoMessage::fixed64Field(std::uint64_t field, std::uint64_t value) {
    bytes_ += key(field, 1);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

ProtoMessage& ProtoMessage::raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
}

}  // namespace testsupport::pockettts

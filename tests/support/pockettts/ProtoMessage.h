#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport::pockettts {

// A protocol-buffers message written field by field, for model files and for damaged ones.
class ProtoMessage {
public:
    static std::string varint(std::uint64_t value);
    static std::string key(std::uint64_t field, unsigned wireType) { return varint((field << 3) | wireType); }

    ProtoMessage& varintField(std::uint64_t field, std::uint64_t value);
    ProtoMessage& bytesField(std::uint64_t field, std::string_view bytes);
    ProtoMessage& messageField(std::uint64_t field, const ProtoMessage& message) { return bytesField(field, message.bytes()); }
    ProtoMessage& floatField(std::uint64_t field, float value);  // wire type 5
    ProtoMessage& fixed64Field(std::uint64_t field, std::uint64_t value);
    ProtoMessage& raw(std::string_view bytes);

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace testsupport::pockettts

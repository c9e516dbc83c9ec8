#pragma once

#include <string>
#include <string_view>

namespace platform::net {

// The text with every byte outside the characters a URL path may hold as they are (letters,
// digits and !$&'()*+,-./:;=@_~) written as %XX.
std::string percentEncodedPath(std::string_view path);

}  // namespace platform::net

#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The four texts the developer pane streams into a test indicator. (Short and
// long are keywords here, hence the case names.)
enum class TestLength { shortText, medium, longText, overflow };

inline constexpr std::array<TestLength, 4> allTestLengths{TestLength::shortText, TestLength::medium, TestLength::longText,
                                                          TestLength::overflow};

// "short", "medium", "long", "overflow".
std::string_view rawValue(TestLength length);
std::string_view buttonTitle(TestLength length);
std::string_view sampleText(TestLength length);
// The sample text split at single spaces, without empty pieces.
std::vector<std::string> sampleWords(TestLength length);

}  // namespace velto

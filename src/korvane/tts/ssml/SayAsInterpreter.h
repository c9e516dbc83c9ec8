#pragma once

#include <optional>
#include <string>
#include <string_view>

// English words for the content of an SSML say-as element.
namespace korvane::SayAsInterpreter {

// The replacement text for the content under an interpret-as value ("characters", "spell-out",
// "cardinal", "number", "ordinal", "digits", "date", "time", "telephone", "fraction"; any case,
// surrounding blanks ignored) and, for dates, a format ("mdy" when absent). Content a rule cannot
// read comes back trimmed of blanks and tabs; an unknown value returns the content as given.
// Never fails; safe from several threads.
std::string interpret(std::string_view content, std::string_view interpretAs, std::optional<std::string_view> format = std::nullopt);

}  // namespace korvane::SayAsInterpreter

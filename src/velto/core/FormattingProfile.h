#pragma once

#include <string>
#include <vector>

namespace velto {

// How dictated text is shaped for a set of applications.
struct FormattingProfile {
    struct Rules {
        bool capitalizeSentences = false;
        bool addTrailingPunctuation = false;
        bool smartQuotes = false;
        bool stripFillers = false;
        bool newlineCommands = false;
        bool preserveTokens = false;

        bool operator==(const Rules&) const = default;
    };

    std::string id;  // "default" marks the fallback profile
    std::string name;
    std::string symbol;                  // symbol image shown beside the name
    std::vector<std::string> bundleIds;  // the applications it serves
    Rules rules;

    bool operator==(const FormattingProfile&) const = default;
};

}  // namespace velto

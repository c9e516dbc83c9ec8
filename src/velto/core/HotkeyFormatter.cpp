#include "velto/core/HotkeyFormatter.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

#include "velto/core/ModifierFlags.h"

namespace velto {

namespace {
const std::unordered_map<std::int64_t, std::string>& keyNames() {
    static const std::unordered_map<std::int64_t, std::string> names{
        {0, "A"},        {11, "B"},    {8, "C"},        {2, "D"},     {14, "E"},       {3, "F"},     {5, "G"},        {4, "H"},
        {34, "I"},       {38, "J"},    {40, "K"},       {37, "L"},    {46, "M"},       {45, "N"},    {31, "O"},       {35, "P"},
        {12, "Q"},       {15, "R"},    {1, "S"},        {17, "T"},    {32, "U"},       {9, "V"},     {13, "W"},       {7, "X"},
        {16, "Y"},       {6, "Z"},     {29, "0"},       {18, "1"},    {19, "2"},       {20, "3"},    {21, "4"},       {23, "5"},
        {22, "6"},       {26, "7"},    {28, "8"},       {25, "9"},    {49, "Space"},   {36, "⏎"},    {48, "⇥"},       {53, "esc"},
        {51, "⌫"},       {117, "⌦"},   {122, "F1"},     {120, "F2"},  {99, "F3"},      {118, "F4"},  {96, "F5"},      {97, "F6"},
        {98, "F7"},      {100, "F8"},  {101, "F9"},     {109, "F10"}, {103, "F11"},    {111, "F12"}, {105, "F13"},    {107, "F14"},
        {113, "F15"},    {106, "F16"}, {64, "F17"},     {79, "F18"},  {80, "F19"},     {90, "F20"},  {54, "Right ⌘"}, {55, "⌘"},
        {61, "Right ⌥"}, {58, "⌥"},    {62, "Right ⌃"}, {59, "⌃"},    {60, "Right ⇧"}, {56, "⇧"},    {63, "fn"},      {57, "⇪"},
    };
    return names;
}
}  // namespace

std::string HotkeyFormatter::keyName(std::int64_t keycode) {
    const auto& names = keyNames();
    if (auto it = names.find(keycode); it != names.end()) return it->second;
    // "%02X" takes a 32-bit argument, so only the low 32 bits of the code show.
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "Key 0x%02X", static_cast<unsigned>(static_cast<std::uint32_t>(keycode)));
    return buffer;
}

std::string HotkeyFormatter::displayName(std::int64_t keycode, std::uint64_t modifiers) {
    std::string label;
    for (auto [bit, glyph] : {std::pair{ModifierFlags::control, "⌃"}, std::pair{ModifierFlags::option, "⌥"},
                              std::pair{ModifierFlags::shift, "⇧"}, std::pair{ModifierFlags::command, "⌘"}}) {
        if (modifiers & bit) label.append(glyph).append(" ");
    }
    return label + keyName(keycode);
}

}  // namespace velto

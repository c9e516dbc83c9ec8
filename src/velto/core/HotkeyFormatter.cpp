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
        {113, "F15"},    {106, "F16"}, {64, "F17"},     {79, "F18"},  {80, "F19"},     {90, "F20"},  {54, "Right Super"}, {55, "Super"},
        {61, "Right Alt"}, {58, "Alt"},  {62, "Right Ctrl"}, {59, "Ctrl"}, {60, "Right Shift"}, {56, "Shift"},    {63, "fn"},      {57, "⇪"},
        {123, "←"},      {124, "→"},   {125, "↓"},      {126, "↑"},   {115, "Home"},   {119, "End"}, {116, "PgUp"},   {121, "PgDn"},
        {24, "="},       {27, "-"},    {30, "]"},       {33, "["},    {39, "'"},       {41, ";"},    {42, "\\"},      {43, ","},
        {44, "/"},       {47, "."},    {50, "`"},       {82, "Num0"}, {83, "Num1"},    {84, "Num2"}, {85, "Num3"},    {86, "Num4"},
        {87, "Num5"},    {88, "Num6"}, {89, "Num7"},    {91, "Num8"}, {92, "Num9"},    {65, "Num."}, {67, "Num*"},    {69, "Num+"},
        {78, "Num-"},    {75, "Num/"}, {76, "NumEnter"}, {81, "Num="},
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
    for (auto [bit, name] : {std::pair{ModifierFlags::control, "Ctrl"}, std::pair{ModifierFlags::option, "Alt"},
                             std::pair{ModifierFlags::shift, "Shift"}, std::pair{ModifierFlags::command, "Super"}}) {
        if (modifiers & bit) label.append(name).append(" ");
    }
    return label + keyName(keycode);
}

// Posted strokes press Ctrl for the command flag: that is the key the
// applications here bind their commands to.
std::string HotkeyFormatter::strokeName(std::int64_t keycode, std::uint64_t modifiers) {
    std::string label;
    if (modifiers & (ModifierFlags::control | ModifierFlags::command)) label += "Ctrl ";
    if (modifiers & ModifierFlags::option) label += "Alt ";
    if (modifiers & ModifierFlags::shift) label += "Shift ";
    return label + keyName(keycode);
}

}  // namespace velto

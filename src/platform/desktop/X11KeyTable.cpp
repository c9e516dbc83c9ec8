#include "platform/desktop/X11KeyTable.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/desktop/KeyEvent.h"

namespace platform::desktop::x11keys {

namespace {

struct Row {
    std::int64_t keycode;
    KeySym keysym;
};

// Letters map to their unshifted symbols: that is what level 0 of the key
// gives. Punctuation is a US layout's; keypad keys are named by their digits
// and operators, as they type with Num Lock on.
constexpr std::array<Row, 108> table{{
    {0, XK_a}, {11, XK_b}, {8, XK_c}, {2, XK_d}, {14, XK_e}, {3, XK_f}, {5, XK_g}, {4, XK_h}, {34, XK_i},
    {38, XK_j}, {40, XK_k}, {37, XK_l}, {46, XK_m}, {45, XK_n}, {31, XK_o}, {35, XK_p}, {12, XK_q},
    {15, XK_r}, {1, XK_s}, {17, XK_t}, {32, XK_u}, {9, XK_v}, {13, XK_w}, {7, XK_x}, {16, XK_y}, {6, XK_z},
    {29, XK_0}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6}, {26, XK_7},
    {28, XK_8}, {25, XK_9},
    {24, XK_equal}, {27, XK_minus}, {30, XK_bracketright}, {33, XK_bracketleft}, {39, XK_apostrophe},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {47, XK_period}, {50, XK_grave},
    {49, XK_space}, {36, XK_Return}, {48, XK_Tab}, {53, XK_Escape}, {51, XK_BackSpace}, {117, XK_Delete},
    {115, XK_Home}, {119, XK_End}, {116, XK_Prior}, {121, XK_Next},
    {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
    {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5}, {88, XK_KP_6},
    {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9}, {65, XK_KP_Decimal}, {67, XK_KP_Multiply}, {69, XK_KP_Add},
    {78, XK_KP_Subtract}, {75, XK_KP_Divide}, {76, XK_KP_Enter}, {81, XK_KP_Equal},
    {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7},
    {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}, {105, XK_F13}, {107, XK_F14},
    {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18}, {80, XK_F19}, {90, XK_F20},
    {54, XK_Super_R}, {55, XK_Super_L}, {61, XK_Alt_R}, {58, XK_Alt_L}, {62, XK_Control_R},
    {59, XK_Control_L}, {60, XK_Shift_R}, {56, XK_Shift_L}, {57, XK_Caps_Lock},
    // The function key never reaches X11 on PC keyboards; it has no symbol.
    {63, NoSymbol},
}};

// Symbols some layouts put on the same physical keys; the keypad's are what
// its keys give with Num Lock off.
constexpr std::array<Row, 16> aliases{{
    {61, XK_ISO_Level3_Shift}, {61, XK_Meta_R}, {58, XK_Meta_L}, {48, XK_ISO_Left_Tab},
    {82, XK_KP_Insert}, {83, XK_KP_End}, {84, XK_KP_Down}, {85, XK_KP_Next}, {86, XK_KP_Left},
    {87, XK_KP_Begin}, {88, XK_KP_Right}, {89, XK_KP_Home}, {91, XK_KP_Up}, {92, XK_KP_Prior},
    {65, XK_KP_Delete}, {65, XK_KP_Separator},
}};

// One row per key code and per symbol, so both directions are one look-up.
constexpr bool oneRowEach() {
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[i].keycode == table[j].keycode || (table[i].keysym == table[j].keysym && table[i].keysym != NoSymbol)) return false;
    return true;
}
static_assert(oneRowEach());

constexpr std::array<std::pair<std::int64_t, std::uint64_t>, 10> modifierKeys{{
    {54, EventFlags::maskCommand}, {55, EventFlags::maskCommand},
    {61, EventFlags::maskAlternate}, {58, EventFlags::maskAlternate},
    {62, EventFlags::maskControl}, {59, EventFlags::maskControl},
    {60, EventFlags::maskShift}, {56, EventFlags::maskShift},
    {57, EventFlags::maskAlphaShift}, {63, 0x800000},  // secondary fn
}};

}  // namespace

std::optional<KeySym> keysymForVirtualKey(std::int64_t keycode) {
    for (const auto& row : table)
        if (row.keycode == keycode) return row.keysym == NoSymbol ? std::nullopt : std::optional<KeySym>(row.keysym);
    return std::nullopt;
}

std::optional<std::int64_t> virtualKeyForKeysym(KeySym keysym) {
    if (keysym == NoSymbol) return std::nullopt;
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& row : table)
        if (row.keysym == keysym) return row.keycode;
    for (const auto& row : aliases)
        if (row.keysym == keysym) return row.keycode;
    return std::nullopt;
}

std::optional<std::uint64_t> flagForModifierKey(std::int64_t keycode) {
    for (const auto& [code, flag] : modifierKeys)
        if (code == keycode) return flag;
    return std::nullopt;
}

std::uint64_t flagsForState(unsigned state, const ModifierMasks& masks) {
    std::uint64_t flags = 0;
    if (state & ShiftMask) flags |= EventFlags::maskShift;
    if (state & ControlMask) flags |= EventFlags::maskControl;
    if (masks.alt && (state & masks.alt)) flags |= EventFlags::maskAlternate;
    if (masks.super && (state & masks.super)) flags |= EventFlags::maskCommand;
    if (masks.capsLock && (state & masks.capsLock)) flags |= EventFlags::maskAlphaShift;
    return flags;
}

unsigned stateForFlags(std::uint64_t flags, const ModifierMasks& masks) {
    unsigned state = 0;
    if (flags & EventFlags::maskShift) state |= ShiftMask;
    if (flags & EventFlags::maskControl) state |= ControlMask;
    if (flags & EventFlags::maskAlternate) state |= masks.alt;
    if (flags & EventFlags::maskCommand) state |= masks.super;
    return state;
}

std::vector<unsigned> lockCombinations(const ModifierMasks& masks) {
    std::vector<unsigned> locks;
    for (unsigned mask : {masks.capsLock, masks.numLock, masks.scrollLock})
        if (mask && std::find(locks.begin(), locks.end(), mask) == locks.end()) locks.push_back(mask);
    std::vector<unsigned> combinations;
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        unsigned state = 0;
        for (std::size_t i = 0; i < locks.size(); ++i)
            if (subset & (1u << i)) state |= locks[i];
        combinations.push_back(state);
    }
    return combinations;
}

std::vector<KeySym> keysymsForPostedFlags(std::uint64_t flags) {
    std::vector<KeySym> keys;
    if (flags & (EventFlags::maskControl | EventFlags::maskCommand)) keys.push_back(XK_Control_L);
    if (flags & EventFlags::maskAlternate) keys.push_back(XK_Alt_L);
    if (flags & EventFlags::maskShift) keys.push_back(XK_Shift_L);
    return keys;
}

}  // namespace platform::desktop::x11keys

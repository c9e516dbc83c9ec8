#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/desktop/KeyEvent.h"
#include "platform/desktop/X11KeyTable.h"

using platform::desktop::EventFlags;
namespace keys = platform::desktop::x11keys;

TEST(X11KeyTable, EveryRowRoundTrips) {
    int rows = 0;
    for (std::int64_t code = 0; code <= 0xFFFF; ++code) {
        const auto sym = keys::keysymForVirtualKey(code);
        if (!sym) continue;
        ++rows;
        EXPECT_EQ(keys::virtualKeyForKeysym(*sym), code) << code;
    }
    EXPECT_EQ(rows, 107) << "each key the application names, fn aside";
    EXPECT_FALSE(keys::keysymForVirtualKey(63)) << "fn has no X11 symbol";
    EXPECT_FALSE(keys::keysymForVirtualKey(110));
}

TEST(X11KeyTable, NamedSymbols) {
    struct Case {
        std::int64_t code;
        keys::KeySym sym;
    } cases[] = {{54, XK_Super_R}, {55, XK_Super_L}, {9, XK_v}, {49, XK_space}, {53, XK_Escape}, {105, XK_F13}, {61, XK_Alt_R}};
    for (const auto& c : cases) EXPECT_EQ(keys::keysymForVirtualKey(c.code), c.sym) << c.code;
    EXPECT_EQ(keys::virtualKeyForKeysym(XK_V), 9) << "shifted letters are the same key";
    EXPECT_EQ(keys::virtualKeyForKeysym(XK_ISO_Level3_Shift), 61);
    // A keypad key is the same key with Num Lock on or off; keypad Enter is not Return.
    EXPECT_EQ(keys::keysymForVirtualKey(89), XK_KP_7);
    EXPECT_EQ(keys::virtualKeyForKeysym(XK_KP_Home), 89);
    EXPECT_EQ(keys::virtualKeyForKeysym(XK_KP_Delete), 65);
    EXPECT_EQ(keys::virtualKeyForKeysym(XK_KP_Enter), 76);
    EXPECT_EQ(keys::keysymForVirtualKey(116), XK_Prior);
    EXPECT_FALSE(keys::virtualKeyForKeysym(XK_Num_Lock));
}

TEST(X11KeyTable, ModifierKeysAndFlags) {
    EXPECT_EQ(keys::flagForModifierKey(54), EventFlags::maskCommand);
    EXPECT_EQ(keys::flagForModifierKey(58), EventFlags::maskAlternate);
    EXPECT_FALSE(keys::flagForModifierKey(49));

    keys::ModifierMasks masks;  // Alt on Mod1, Super on Mod4
    EXPECT_EQ(keys::flagsForState(ShiftMask | Mod4Mask | Mod2Mask, masks), EventFlags::maskShift | EventFlags::maskCommand);
    EXPECT_EQ(keys::stateForFlags(EventFlags::maskCommand | EventFlags::maskAlternate | 0x800000, masks), Mod4Mask | Mod1Mask);
    masks.super = Mod3Mask;
    EXPECT_EQ(keys::flagsForState(Mod3Mask | ControlMask, masks), EventFlags::maskCommand | EventFlags::maskControl);
}

TEST(X11KeyTable, GrabsCoverEveryLockCombination) {
    keys::ModifierMasks masks;
    auto combinations = keys::lockCombinations(masks);
    EXPECT_EQ(combinations, (std::vector<unsigned>{0, LockMask, Mod2Mask, LockMask | Mod2Mask}));
    masks.scrollLock = Mod5Mask;
    EXPECT_EQ(keys::lockCombinations(masks).size(), 8u);
}

TEST(X11KeyTable, CommandPostsAsControl) {
    using Syms = std::vector<keys::KeySym>;
    EXPECT_EQ(keys::keysymsForPostedFlags(EventFlags::maskCommand), Syms{XK_Control_L});
    EXPECT_EQ(keys::keysymsForPostedFlags(EventFlags::maskCommand | EventFlags::maskControl), Syms{XK_Control_L});
    EXPECT_EQ(keys::keysymsForPostedFlags(EventFlags::maskCommand | EventFlags::maskShift), (Syms{XK_Control_L, XK_Shift_L}));
    EXPECT_EQ(keys::keysymsForPostedFlags(EventFlags::maskAlternate | EventFlags::maskAlphaShift), Syms{XK_Alt_L});
    EXPECT_EQ(keys::keysymsForPostedFlags(0), Syms{});
}

#pragma once

// Per-character answers to "can normalisation change this?", for callers that look up many
// parts of one text and want to normalise only where it matters. Safe from any thread.
namespace platform::text {

// Canonical combining class 0, NFC_Quick_Check Yes and a composition boundary before it. A text
// made only of such characters is in NFC, and so is every part of it; and NFC never joins such a
// character with what comes before it, so a text cut just before one normalises as its two parts
// apart. Every ASCII character and most precomposed letters qualify; combining marks,
// conjoining jamo and characters that NFC replaces do not.
bool isComposedStarter(char32_t c);

}  // namespace platform::text

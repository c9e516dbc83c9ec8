#pragma once

// Per-character answers to "can this text already be in NFC?", for callers that look up many
// pieces of one text and want to skip normalisation where it cannot change anything. Safe from
// any thread.
namespace platform::text {

// Canonical combining class 0 and NFC_Quick_Check Yes: a text made only of such characters is
// in NFC, and so is every part of it. Every ASCII character and most precomposed letters
// qualify; combining marks, conjoining jamo and characters that NFC replaces do not.
bool isComposedStarter(char32_t c);

}  // namespace platform::text

#pragma once

namespace velto {

enum class FontWeight { light, regular, medium, semibold, bold };

// The sans family (`standard`) or the monospaced one; the monospaced design
// also has monospaced digits.
enum class FontDesign { standard, monospaced };

// How a text is set. One point is one logical pixel whatever the screen's DPI.
// Build with designated initialisers: TextRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.6}.
struct TextRole {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool italic = false;
    double tracking = 0;     // extra points after every character
    double lineSpacing = 0;  // extra points between lines

    constexpr bool operator==(const TextRole&) const = default;
};

}  // namespace velto

// Text in DejaVu Sans, which the build embeds in the tool: no font file is read at run time.
#ifndef ARTMAP_CLI_FONT_H
#define ARTMAP_CLI_FONT_H

#include <string>
#include <string_view>
#include <vector>

#include "image.h"

namespace cli {

// The font family that SVG pictures name, the same face as the embedded one.
constexpr const char* kFontFamily = "DejaVu Sans, sans-serif";

enum class TextDirection { Across, Up };  // Up: turned a quarter left, read from bottom to top

// The advance width of text in pixels at the given em size in pixels.
double textWidth(std::string_view text, double size);

// Text unchanged when it fits in maxWidth pixels, otherwise cut and ended with an ellipsis.
std::string fittedText(std::string_view text, double size, double maxWidth);

// Text broken into lines of at most maxWidth pixels: after the last space that lets a line fit,
// else within a word too long for a line. The lines joined give the text as displayed (each
// breaking space ends its line).
std::vector<std::string> wrappedText(std::string_view text, double size, double maxWidth);

// Draws text with the start of its baseline at pixel position (x, y), antialiased over the picture.
void drawText(Image& image, std::string_view text, double x, double y, double size, Color color,
              TextDirection direction = TextDirection::Across);

}  // namespace cli

#endif

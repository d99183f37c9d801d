/*
 * Measures, wraps, shortens and draws text with stb_truetype, using the one font that face()
 * loads. Every public function first turns its text into displayed code points, and measuring and
 * drawing both step by advanceOf, so a measured width agrees with what drawText lays down. Widths
 * are summed in font units and scaled to pixels once, after the sum. Wrapping and shortening turn
 * the code points back into UTF-8.
 */
#include "font.h"

#include <cstddef>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "utf8.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace cli {

// The bytes of DejaVuSans.ttf, written into a source file by the build.
extern const unsigned char kEmbeddedFont[];

namespace {

constexpr char32_t kEllipsis = 0x2026;

// Loaded on first use and shared by all later calls; the static is initialised once even when
// threads race for it. If loading throws, the next call tries again. The font info points into the
// embedded bytes, which therefore have to outlive it.
const stbtt_fontinfo& face() {
    static const stbtt_fontinfo info = [] {
        stbtt_fontinfo loaded{};
        if (!stbtt_InitFont(&loaded, kEmbeddedFont, stbtt_GetFontOffsetForIndex(kEmbeddedFont, 0)))
            throw std::logic_error("the embedded font cannot be read");
        return loaded;
    }();
    return info;
}

// The advance of each code point after the previous one, kerning included, in font units.
double advanceOf(const std::vector<char32_t>& points, std::size_t n) {
    int advance = 0;
    int bearing = 0;
    stbtt_GetCodepointHMetrics(&face(), static_cast<int>(points[n]), &advance, &bearing);
    // Kerning belongs to a pair and is charged to its left code point, so the last one gets none.
    const int kern = n + 1 < points.size() ? stbtt_GetCodepointKernAdvance(&face(), static_cast<int>(points[n]),
                                                                            static_cast<int>(points[n + 1]))
                                           : 0;
    return advance + kern;
}

double widthOf(const std::vector<char32_t>& points, double size) {
    double units = 0;
    for (std::size_t n = 0; n < points.size(); ++n) units += advanceOf(points, n);
    return units * stbtt_ScaleForMappingEmToPixels(&face(), static_cast<float>(size));
}

}  // namespace

double textWidth(std::string_view text, double size) { return widthOf(displayedCodePoints(text), size); }

std::vector<std::string> wrappedText(std::string_view text, double size, double maxWidth) {
    const std::vector<char32_t> points = displayedCodePoints(text);
    // Measures the slice as a line of its own: its last code point carries no kerning towards the
    // one that starts the next line.
    auto fits = [&](std::size_t from, std::size_t to) {
        return widthOf(std::vector<char32_t>(points.begin() + from, points.begin() + to), size) <= maxWidth;
    };
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < points.size();) {
        std::size_t end = start + 1;  // a line holds at least one code point
        while (end < points.size() && fits(start, end + 1)) ++end;
        if (end < points.size() && points[end] == ' ') {
            ++end;  // the space that does not fit ends the line
        } else if (end < points.size()) {
            // With "ab cd" and room for four code points, end is 4; space walks back to 3, just
            // after the blank, giving "ab " and then "cd". A blank that opens the line is no
            // break, so a long word behind it is cut at end.
            std::size_t space = end;  // the line ends after its last space, when it has one
            while (space > start + 1 && points[space - 1] != ' ') --space;
            if (space > start + 1) end = space;
        }
        lines.push_back(utf8Of(std::vector<char32_t>(points.begin() + start, points.begin() + end)));
        start = end;
    }
    return lines;
}

std::string fittedText(std::string_view text, double size, double maxWidth) {
    std::vector<char32_t> points = displayedCodePoints(text);
    if (widthOf(points, size) <= maxWidth) return std::string(text);
    // The ellipsis stays last while the code point before it is dropped, until the text fits. When
    // even the ellipsis is too wide, it is returned alone.
    points.push_back(kEllipsis);
    while (points.size() > 1 && widthOf(points, size) > maxWidth) points.erase(points.end() - 2);
    return utf8Of(points);
}

void drawText(Image& image, std::string_view text, double x, double y, double size, Color color,
              TextDirection direction) {
    const std::vector<char32_t> points = displayedCodePoints(text);
    const float scale = stbtt_ScaleForMappingEmToPixels(&face(), static_cast<float>(size));
    const int originX = static_cast<int>(std::lround(x));
    const int originY = static_cast<int>(std::lround(y));
    double pen = 0;  // along the baseline, in pixels
    for (std::size_t n = 0; n < points.size(); ++n) {
        // The pen is split into a whole pixel and a remainder that stb_truetype renders into the
        // glyph: at 12.4 the bitmap is shifted by 0.4 and placed from pixel 12. Rounding each
        // glyph instead would make the spacing uneven.
        const double whole = std::floor(pen);
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        unsigned char* glyph =
            stbtt_GetCodepointBitmapSubpixel(&face(), scale, scale, static_cast<float>(pen - whole), 0.0f,
                                             static_cast<int>(points[n]), &width, &height, &left, &top);
        for (int gy = 0; gy < height; ++gy)
            for (int gx = 0; gx < width; ++gx) {
                // (along, down) from the start of the baseline, as if the text ran across.
                const int along = static_cast<int>(whole) + left + gx;
                // top counts downwards from the baseline, so it is negative for the parts above
                // it. For upward text, along runs up the picture and down runs to the right.
                const int down = top + gy;
                const int coverage = glyph[gy * width + gx];
                if (direction == TextDirection::Across)
                    image.blend(originX + along, originY + down, color, coverage);
                else
                    image.blend(originX + down, originY - along, color, coverage);
            }
        stbtt_FreeBitmap(glyph, nullptr);
        pen += advanceOf(points, n) * scale;
    }
}

}  // namespace cli

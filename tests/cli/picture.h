// PNG pictures that the tool writes, read back as RGB pixels.
#ifndef ARTMAP_TESTS_CLI_PICTURE_H
#define ARTMAP_TESTS_CLI_PICTURE_H

#include <array>
#include <string>
#include <vector>

using Rgb = std::array<unsigned char, 3>;

struct Picture {
    int width = 0;  // 0 when the file could not be read
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top down, 3 bytes a pixel

    Rgb at(int x, int y) const;
    // The part of width x height pixels whose top left corner is (left, top).
    Picture crop(int left, int top, int width, int height) const;
    // How many pixels of the part [left, right) x [top, bottom) are not white.
    long inkIn(int left, int top, int right, int bottom) const;
};

Picture readPng(const std::string& path);

// Where a plot places its map of SIZE x SIZE pixels: this far from the left edge and the top.
constexpr int kMapLeft = 72;
constexpr int kMapTop = 30;
// The map of a figure whose map is size x size pixels.
inline Picture mapOf(const Picture& figure, int size) { return figure.crop(kMapLeft, kMapTop, size, size); }

#endif

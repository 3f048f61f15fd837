#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace gui {

// A window's picture as ImageMagick writes it in binary PPM (P6, 8 bits a channel).
class ScreenImage {
public:
    // Empty (no pixels) when the text is not such a picture.
    static ScreenImage FromPpm(const std::string& bytes) {
        ScreenImage image;
        std::istringstream in(bytes);
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        in >> magic >> width >> height >> maximum;
        if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return image;
        in.get();  // the one blank after the header
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        const auto start = static_cast<std::size_t>(in.tellg());
        if (bytes.size() < start + size) return image;
        image.m_width = width;
        image.m_height = height;
        image.m_pixels = bytes.substr(start, size);
        return image;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Whether the two pixels differ as a drawn line differs from its background.
    bool Differs(int x1, int y1, int x2, int y2) const {
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(Channel(x1, y1, channel) - Channel(x2, y2, channel)) > 24) return true;
        return false;
    }

private:
    int Channel(int x, int y, int channel) const {
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)) * 3 +
            static_cast<std::size_t>(channel);
        return static_cast<unsigned char>(m_pixels[at]);
    }

    int m_width = 0;
    int m_height = 0;
    std::string m_pixels;
};

// A row of things drawn side by side, and where each of them is across.
struct DrawnRow {
    int top = 0;
    int bottom = 0;
    struct Piece {
        int left = 0;
        int right = 0;
        int CentreX() const { return (left + right) / 2; }
    };
    std::vector<Piece> pieces;
    int CentreY() const { return (top + bottom) / 2; }
};

// The lowest row of things drawn on a box's plain background (a message box's buttons), found
// as a person finds them: by looking. Nothing when the box shows only its background there.
inline std::optional<DrawnRow> LowestDrawnRow(const ScreenImage& image) {
    const int width = image.Width();
    const int height = image.Height();
    if (width < 3 || height < 3) return std::nullopt;
    // The bottom margin is the box's background.
    const int backgroundX = width / 2;
    const int backgroundY = height - 2;
    auto drawnAt = [&](int x, int y) { return image.Differs(x, y, backgroundX, backgroundY); };
    auto rowIsDrawn = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (drawnAt(x, y)) return true;
        return false;
    };
    int bottom = height - 1;
    while (bottom >= 0 && !rowIsDrawn(bottom)) --bottom;
    if (bottom < 0) return std::nullopt;
    int top = bottom;
    while (top > 0 && rowIsDrawn(top - 1)) --top;
    DrawnRow row;
    row.top = top;
    row.bottom = bottom;
    // A column belongs to a piece when anything of the row is drawn in it; pieces lie apart.
    constexpr int kGap = 3;
    int blank = kGap;
    for (int x = 0; x < width; ++x) {
        bool drawn = false;
        for (int y = top; y <= bottom && !drawn; ++y) drawn = drawnAt(x, y);
        if (!drawn) {
            ++blank;
            continue;
        }
        if (blank >= kGap)
            row.pieces.push_back({x, x});
        else
            row.pieces.back().right = x;
        blank = 0;
    }
    return row;
}

}  // namespace gui

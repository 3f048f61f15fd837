#pragma once

namespace dbu::ui {

// The dialog base units of a font: the average character width and the line height, in pixels.
struct BaseUnits {
    int cx = 0;
    int cy = 0;
};

struct PixelRect {
    int x = 0, y = 0, cx = 0, cy = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Dialog units to pixels: a horizontal unit is a quarter of cx, a vertical one an eighth of cy,
// rounded to the nearest pixel.
int HorizontalDialogUnitsToPixels(int units, BaseUnits base);
int VerticalDialogUnitsToPixels(int units, BaseUnits base);
PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, BaseUnits base);

// The base units from a font's measures: the width of the 52 letters A-Z a-z and the line height.
BaseUnits BaseUnitsFromMeasures(int alphabetWidth, int lineHeight);

// The pixel size that a point size has at 96 dots per inch.
int PointsToPixels(int pointSize);

}  // namespace dbu::ui

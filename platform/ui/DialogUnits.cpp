#include "platform/ui/DialogUnits.h"

namespace dbu::ui {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    long long result = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(result);
}

}  // namespace

int HorizontalDialogUnitsToPixels(int units, BaseUnits base) {
    return MulDiv(units, base.cx, 4);
}

int VerticalDialogUnitsToPixels(int units, BaseUnits base) {
    return MulDiv(units, base.cy, 8);
}

PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, BaseUnits base) {
    return {HorizontalDialogUnitsToPixels(x, base), VerticalDialogUnitsToPixels(y, base),
            HorizontalDialogUnitsToPixels(cx, base), VerticalDialogUnitsToPixels(cy, base)};
}

BaseUnits BaseUnitsFromMeasures(int alphabetWidth, int lineHeight) {
    return {(alphabetWidth / 26 + 1) / 2, lineHeight};
}

int PointsToPixels(int pointSize) {
    return MulDiv(pointSize, 96, 72);
}

}  // namespace dbu::ui

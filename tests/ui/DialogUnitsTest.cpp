#include <gtest/gtest.h>

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Mnemonic.h"

namespace {

using dbu::ui::BaseUnits;

struct UnitCase {
    int units;
    BaseUnits base;
    int horizontal;
    int vertical;
};

TEST(DialogUnits, ConvertWithRoundingToNearest) {
    const UnitCase cases[] = {
        {0, {6, 13}, 0, 0},       {4, {6, 13}, 6, 7},  // 6.5 rounds up
        {7, {6, 13}, 11, 11},                          // 10.5 and 11.375
        {50, {7, 13}, 88, 81},                         // 87.5 and 81.25
        {193, {6, 13}, 290, 314},                      // 289.5 and 313.625
        {-3, {6, 13}, -5, -5},                         // halves away from zero
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(dbu::ui::HorizontalDialogUnitsToPixels(c.units, c.base), c.horizontal) << c.units;
        EXPECT_EQ(dbu::ui::VerticalDialogUnitsToPixels(c.units, c.base), c.vertical) << c.units;
    }
}

TEST(DialogUnits, BaseUnitsFollowTheAlphabetAverage) {
    // The rounded half of the width of 26 letters: 338 pixels give 7, 312 give 6.
    EXPECT_EQ(dbu::ui::BaseUnitsFromMeasures(338, 13).cx, 7);
    EXPECT_EQ(dbu::ui::BaseUnitsFromMeasures(312, 13).cx, 6);
    EXPECT_EQ(dbu::ui::BaseUnitsFromMeasures(312, 13).cy, 13);
    EXPECT_EQ(dbu::ui::PointsToPixels(8), 11);
}

TEST(Mnemonic, ShownTextAndLetter) {
    struct Case {
        const char* text;
        const char* shown;
        char letter;
    };
    const Case cases[] = {
        {"&Password:", "Password:", 'p'}, {"Smith && Sons", "Smith & Sons", 0}, {"Save &As", "Save As", 'a'},
        {"&&&Upgrade", "&Upgrade", 'u'},  {"trailing&", "trailing", 0},         {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbu::ui::StripMnemonic(c.text), c.shown) << c.text;
        EXPECT_EQ(dbu::ui::MnemonicLetter(c.text), c.letter) << c.text;
    }
}

}  // namespace

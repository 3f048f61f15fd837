#include "plan/Container/CArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct GrowthCase {
    const char* name;
    std::vector<std::uint32_t> sizes;       // SetSize calls in turn
    std::vector<std::uint32_t> capacities;  // capacity after each
};

void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << c.name;
}

class ContainerGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(ContainerGrowth, FollowsTheGrowthRule) {
    const GrowthCase& c = GetParam();
    Container::CArray<char> array;
    std::vector<std::uint32_t> capacities;
    for (std::uint32_t size : c.sizes) {
        array.SetSize(size);
        EXPECT_EQ(array.GetSize(), size);
        capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, c.capacities);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ContainerGrowth,
    ::testing::Values(GrowthCase{"SmallStepsQuadrupleTheStep", {1, 5, 21, 22, 85}, {4, 20, 84, 84, 340}},
                      GrowthCase{"BigJumpTakesExactlyWhatIsNeeded", {1000}, {1000}},
                      GrowthCase{"ShrinkReallocatesExactlyAndResetsTheStep", {100, 30, 31, 40}, {100, 30, 34, 50}},
                      GrowthCase{"ShrinkToZeroFreesTheBlock", {10, 0, 1}, {10, 0, 4}},
                      GrowthCase{"StepStopsAt262144",
                                 {1, 2, 6, 22, 86, 342, 1366, 5462, 21846, 87382, 349526, 611670, 873814},
                                 {4, 4, 20, 84, 340, 1364, 5460, 21844, 87380, 349524, 611668, 873812, 1135956}}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(ContainerArray, OneInsertIntoAnEmptyArrayAllocatesItsLengthFromFourBytesOn) {
    for (std::uint32_t length : {1u, 3u, 4u, 5u, 135u, 568071u}) {
        const std::string bytes(length, 'x');
        Container::CArray<char> array;
        array.InsertAt(0, bytes.data(), length);
        EXPECT_EQ(array.GetCapacity(), length < 4 ? 4u : length) << length;
        EXPECT_EQ(std::string(array.GetData(), array.GetSize()), bytes);
    }
}

TEST(ContainerArray, GrowingAgainZeroesTheBytesBeyondTheOldSize) {
    Container::CArray<char> array;
    array.InsertAt(0, "abcdefgh", 8);
    array.RemoveAt(2, 4);
    EXPECT_EQ(array.GetCapacity(), 8u);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "abgh");
    array.SetSize(8);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), std::string("abgh\0\0\0\0", 8));
}

TEST(ContainerArray, InsertsInTheMiddle) {
    Container::CArray<char> array;
    array.InsertAt(0, "ad", 2);
    array.InsertAt(1, "bc", 2);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "abcd");
}

// Large enough for the block to be advised onto huge pages; the bytes that the insert
// writes are not zeroed first, so every one of them must come from the move or the copy.
TEST(ContainerArray, InsertThatGrowsAroundKeptBytesPlacesEveryByte) {
    std::string inserted(Container::kLargeBlockBytes + 12345, '\0');
    for (std::size_t i = 0; i < inserted.size(); ++i) inserted[i] = static_cast<char>('a' + i % 26);
    Container::CArray<char> array;
    array.InsertAt(0, "<>", 2);
    array.InsertAt(1, inserted.data(), static_cast<std::uint32_t>(inserted.size()));
    EXPECT_EQ(array.GetCapacity(), inserted.size() + 2);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "<" + inserted + ">");
}

// Inserting the array's own bytes: the source moves with the shift and is freed when the
// block grows, so it must be taken before either happens.
TEST(ContainerArray, InsertOfItsOwnItemsCopiesThemAsTheyWere) {
    Container::CArray<char> array;
    array.InsertAt(0, "abcd", 4);
    array.InsertAt(0, array.GetData() + 1, 3);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "bcdabcd");
    array.InsertAt(2, array.GetData(), array.GetSize());
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "bcbcdabcddabcd");
}

TEST(ContainerArray, InsertOfNothingChangesNothing) {
    Container::CArray<char> array;
    array.InsertAt(0, nullptr, 5);
    array.InsertAt(0, "x", 0);
    EXPECT_EQ(array.GetSize(), 0u);
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(ContainerArray, RefusesPositionsOutsideTheItems) {
    Container::CArray<char> array;
    array.InsertAt(0, "abc", 3);
    EXPECT_THROW(array.InsertAt(4, "x", 1), std::out_of_range);
    EXPECT_THROW(array.RemoveAt(2, 2), std::out_of_range);
    EXPECT_EQ(std::string(array.GetData(), array.GetSize()), "abc");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/Collations.h"
#include "libs/sqlstore/local/tsql/functions/DateFunctions.h"
#include "libs/sqlstore/local/tsql/types/SqlTypes.h"

using namespace sqlstore::local::tsql;

namespace {

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

TEST(Collations, NamesStandForTheirRules) {
    struct Case {
        const char* name;
        Collation collation;
    };
    for (const Case& c : {Case{"Latin1_General_BIN2", Collation::Binary}, Case{"latin1_general_bin", Collation::Binary},
                          Case{"SQL_Latin1_General_CP1_CS_AS", Collation::CaseSensitive},
                          Case{"Latin1_General_100_CS_AS_KS_WS", Collation::CaseSensitive},
                          Case{"SQL_Latin1_General_CP1_CI_AS", Collation::CaseInsensitive},
                          Case{"Latin1_General_CI_AS", Collation::CaseInsensitive}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CollationOf(c.name), c.collation);
    }
    struct Refused {
        const char* name;
        long number;
    };
    for (const Refused& r : {Refused{"Nonsense", 448}, Refused{"Latin1_General_CS", 448},
                             Refused{"Latin1_General_CI_AI", 40517}, Refused{"Turkish_CI_AS", 40517}}) {
        SCOPED_TRACE(r.name);
        try {
            CollationOf(r.name);
            ADD_FAILURE() << "accepted";
        } catch (const sqlstore::engine::EngineError& error) {
            EXPECT_EQ(error.nativeError(), r.number) << error.what();
        }
    }
}

TEST(Collations, CompareAsTheServerOrders) {
    struct Case {
        const char* a;
        const char* b;
        int binary;         // sign of the binary order
        int caseSensitive;  // sign of the case-sensitive order
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abc  ", 0, 0},  // trailing blanks never count
        {"abc", "ABC", 1, -1},   // lower case first, but bytes put 'A' first
        {"B", "a", -1, 1},
        {"a", "B", 1, -1},
        {"ab", "abc", -1, -1},
        {"Ab", "ab", -1, 1},
        {"a b", "ab", -1, -1},
        {"", " ", 0, 0},
        {"\xC3\xA4", "z", 1, 1},          // code points above ASCII after it
        {"\xC3\x84", "\xC3\xA4", -1, 1},  // Ä and ä: one letter, the lower case first
        {"\xC3\x84"
         "b",
         "\xC3\xA4"
         "a",
         -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(Sign(CompareBinary(c.a, c.b)), c.binary);
        EXPECT_EQ(Sign(CompareBinary(c.b, c.a)), -c.binary);
        EXPECT_EQ(Sign(CompareCaseSensitive(c.a, c.b)), c.caseSensitive);
        EXPECT_EQ(Sign(CompareCaseSensitive(c.b, c.a)), -c.caseSensitive);
    }
}

TEST(DateParts, AbbreviationsAndUnknownWords) {
    struct Case {
        const char* word;
        const char* canonical;
    };
    for (const Case& c : {Case{"yyyy", "year"}, Case{"YY", "year"}, Case{"q", "quarter"}, Case{"m", "month"},
                          Case{"y", "dayofyear"}, Case{"d", "day"}, Case{"ww", "week"}, Case{"w", "weekday"},
                          Case{"n", "minute"}, Case{"mi", "minute"}, Case{"s", "second"}, Case{"ms", "millisecond"},
                          Case{"mcs", "microsecond"}, Case{"ns", "nanosecond"}, Case{"isowk", "iso_week"}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(CanonicalDatePart(c.word), std::optional<std::string>(c.canonical));
    }
    for (const char* word : {"fortnight", "days", "", "yyy"}) EXPECT_EQ(CanonicalDatePart(word), std::nullopt) << word;
}

TEST(SqlTypes, ColumnSizesInBytes) {
    struct Case {
        const char* type;
        std::int64_t length;
        int precision, scale;
        std::int64_t maxLength;
        int wantPrecision, wantScale;
    };
    const Case cases[] = {
        {"nvarchar", 50, 0, 0, 100, 0, 0}, {"nvarchar", -1, 0, 0, -1, 0, 0},  {"varchar", 0, 0, 0, 1, 0, 0},
        {"nchar", 10, 0, 0, 20, 0, 0},     {"varbinary", 16, 0, 0, 16, 0, 0}, {"int", 0, 0, 0, 4, 10, 0},
        {"decimal", 0, 5, 2, 5, 5, 2},     {"decimal", 0, 10, 2, 9, 10, 2},   {"numeric", 0, 28, 0, 13, 28, 0},
        {"decimal", 0, 0, 0, 9, 18, 0},    {"float", 0, 24, 0, 4, 24, 0},     {"float", 0, 0, 0, 8, 53, 0},
        {"datetime", 0, 0, 0, 8, 23, 3},   {"ntext", 0, 0, 0, 16, 0, 0},      {"sysname", 0, 0, 0, 256, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "(" + std::to_string(c.length) + "," + std::to_string(c.precision) + ")");
        const ColumnType type = ColumnTypeOf(c.type, c.length, c.precision, c.scale);
        EXPECT_EQ(type.maxLength, c.maxLength);
        EXPECT_EQ(type.precision, c.wantPrecision);
        EXPECT_EQ(type.scale, c.wantScale);
    }
}

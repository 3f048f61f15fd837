/*
 * Adjusts the columns in place from two tests on the gathered rows: first whether every value of a
 * column encodes in its type, then whether the longest one fits the declared length. The first
 * test decides alone when it fails, as the replacement type is already sized from the values. Rows
 * are only read, and each must hold a value for every column.
 */
#include "libs/sqlstore/local/tds/ColumnFit.h"

#include <algorithm>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tds/Ucs2.h"

namespace sqlstore::local::tds {

namespace {

constexpr std::size_t kLongestShortForm = 8000;  // bytes

// A trial run: each value is encoded into a buffer that is thrown away, and an EngineError from
// the encoder means the type cannot hold it. No rows gives true.
bool Carries(const WireType& type, const std::vector<std::vector<tsql::SqlValue>>& rows, std::size_t column) {
    for (const auto& row : rows) {
        try {
            ByteWriter scratch;
            WriteValue(scratch, type, row[column]);
        } catch (const engine::EngineError&) {
            return false;
        }
    }
    return true;
}

}  // namespace

void FitColumns(std::vector<Column>& columns, const std::vector<std::vector<tsql::SqlValue>>& rows, std::uint32_t tds) {
    using Form = WireType::Form;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        WireType& type = columns[i].type;
        if (!Carries(type, rows, i)) {
            // Starting at 1 keeps a column of nulls or empty texts from becoming nvarchar(0). 4000
            // units make 8000 bytes and stay nvarchar(4000); 4001 make 8002 and give -1, the max
            // type.
            std::size_t units = 1;
            for (const auto& row : rows) units = std::max(units, Utf16Length(row[i].ToText().value_or("")));
            type = WireTypeFor(
                tsql::DataType{"nvarchar", units * 2 > kLongestShortForm ? -1 : static_cast<long long>(units), {}},
                tds);
            continue;
        }
        if (type.form != Form::ShortText && type.form != Form::ShortNText && type.form != Form::ShortBinary) continue;
        std::size_t needed = 0;
        for (const auto& row : rows) needed = std::max(needed, ValueLength(type, row[i]));
        if (needed <= type.maxLength) continue;
        tsql::DataType widened = type.source;
        const bool national = type.form == Form::ShortNText;
        if (needed > kLongestShortForm) {
            widened.length = -1;
            type = WireTypeFor(widened, tds);
        } else {
            // maxLength counts bytes, while a national type's source length counts characters: an
            // nvarchar(20) column with a 30-character value goes from 40 to 60 bytes, and its
            // source length to 30.
            type.maxLength = static_cast<std::uint32_t>(needed);
            widened.length = static_cast<long long>(national ? needed / 2 : needed);
            type.source = widened;
        }
    }
}

}  // namespace sqlstore::local::tds

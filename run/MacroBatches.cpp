#include "run/MacroBatches.h"

#include <string>

namespace {

constexpr const char* kBatchEnd = "\r\nGO\r\n";

// A T-SQL expression for the text: N'...' pieces with apostrophes doubled, and the control
// characters as NCHAR(n), so that no line of the script can be taken for a GO line.
CString UnicodeLiteral(const CString& text) {
    std::string out;
    bool open = false;
    for (char ch : text.str()) {
        unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            if (open) out += "'";
            open = false;
            if (!out.empty()) out += " + ";
            out += "NCHAR(" + std::to_string(byte) + ")";
            continue;
        }
        if (!open) {
            if (!out.empty()) out += " + ";
            out += "N'";
            open = true;
        }
        out += ch;
        if (ch == '\'') out += '\'';
    }
    if (open) out += "'";
    if (out.empty()) out = "N''";
    return CString(out);
}

// The numbering once @nUniqueValue holds the first number. The variable is wider than the
// column, so that only a row that would receive a number beyond the column's range fails.
CString NumberingFromVariable(const CString& table, const CString& column) {
    CString batch;
    batch.Format(
        "DECLARE curUnique CURSOR LOCAL FORWARD_ONLY DYNAMIC FOR SELECT %s FROM %s FOR UPDATE OF %s\r\n"
        "OPEN curUnique\r\n"
        "FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
        "WHILE @@FETCH_STATUS = 0\r\n"
        "BEGIN\r\n"
        "    UPDATE %s SET %s = @nUniqueValue WHERE CURRENT OF curUnique\r\n"
        "    IF @@ERROR <> 0 BREAK\r\n"
        "    SET @nUniqueValue = @nUniqueValue + 1\r\n"
        "    FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
        "END\r\n"
        "CLOSE curUnique\r\n"
        "DEALLOCATE curUnique",
        column, table, column, table, column);
    return batch;
}

constexpr const char* kNumberingVariables = "DECLARE @nUniqueValue bigint, @nUniqueOld int\r\n";

}  // namespace

CString BracketedName(const CString& name) {
    CString bracketed = name;
    bracketed.Replace("]", "]]");
    return "[" + bracketed + "]";
}

CString NumberRowsFromBatch(const CString& table, const CString& column, long firstValue) {
    CString start;
    start.Format("SET @nUniqueValue = %ld\r\n", firstValue);
    return kNumberingVariables + start + NumberingFromVariable(table, column);
}

CString NumberRowsBatch(const CString& table, const CString& column, const CString& sourceTable,
                        const CString& sourceColumn) {
    CString start;
    start.Format(
        "SELECT @nUniqueValue = MAX(%s) + 1 FROM %s\r\n"
        "IF @nUniqueValue IS NULL SET @nUniqueValue = 1\r\n",
        sourceColumn, sourceTable);
    return kNumberingVariables + start + NumberingFromVariable(table, column) + kBatchEnd;
}

CString ReplaceInColumnStatement(const CString& table, const CString& column, const CString& searchText,
                                 const CString& replacementText) {
    const CString name = BracketedName(column);
    CString statement;
    // Compared by code point, as the text itself is: no collation folds case or accents.
    statement.Format(
        "UPDATE %s SET %s = REPLACE(CAST(%s AS nvarchar(max)) COLLATE Latin1_General_BIN2, %s, %s) "
        "WHERE %s IS NOT NULL",
        BracketedName(table), name, name, UnicodeLiteral(searchText), UnicodeLiteral(replacementText), name);
    return statement;
}

CString ReplaceInColumnBatch(const CString& table, const CString& column, const CString& searchText,
                             const CString& replacementText) {
    return ReplaceInColumnStatement(table, column, searchText, replacementText) + kBatchEnd;
}

CString ColumnTypesQuery(const CString& table, const CString& column) {
    CString query;
    query.Format("SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = %s AND COLUMN_NAME = %s",
                 UnicodeLiteral(table), UnicodeLiteral(column));
    return query;
}

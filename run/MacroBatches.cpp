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

}  // namespace

CString NumberRowsBatch(const CString& table, const CString& column, const CString& sourceTable,
                        const CString& sourceColumn) {
    CString batch;
    batch.Format(
        "DECLARE @nUniqueValue int, @nUniqueOld int\r\n"
        "SELECT @nUniqueValue = MAX(%s) + 1 FROM %s\r\n"
        "IF @nUniqueValue IS NULL SET @nUniqueValue = 1\r\n"
        "DECLARE curUnique CURSOR LOCAL FOR SELECT %s FROM %s FOR UPDATE OF %s\r\n"
        "OPEN curUnique\r\n"
        "FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
        "WHILE @@FETCH_STATUS = 0\r\n"
        "BEGIN\r\n"
        "    UPDATE %s SET %s = @nUniqueValue WHERE CURRENT OF curUnique\r\n"
        "    SET @nUniqueValue = @nUniqueValue + 1\r\n"
        "    FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
        "END\r\n"
        "CLOSE curUnique\r\n"
        "DEALLOCATE curUnique",
        sourceColumn, sourceTable, column, table, column, table, column);
    return batch + kBatchEnd;
}

CString ReplaceInColumnBatch(const CString& table, const CString& column, const CString& searchText,
                             const CString& replacementText) {
    CString batch;
    batch.Format(
        "UPDATE [%s] SET [%s] = REPLACE(CAST([%s] AS nvarchar(max)) COLLATE Latin1_General_BIN2, %s, %s) "
        "WHERE [%s] IS NOT NULL",
        table, column, column, UnicodeLiteral(searchText), UnicodeLiteral(replacementText), column);
    return batch + kBatchEnd;
}

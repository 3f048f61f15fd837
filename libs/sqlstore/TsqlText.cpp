#include "libs/sqlstore/TsqlText.h"

namespace sqlstore::tsql {

std::string BracketName(std::string_view name) {
    std::string text = "[";
    for (char ch : name) {
        text += ch;
        if (ch == ']') text += ']';
    }
    text += ']';
    return text;
}

std::string SetSingleUser(std::string_view database) {
    return "ALTER DATABASE " + BracketName(database) + " SET SINGLE_USER WITH NO_WAIT";
}

std::string SetSingleUserForced(std::string_view database) {
    return "ALTER DATABASE " + BracketName(database) + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE";
}

std::string SetMultiUser(std::string_view database) {
    return "ALTER DATABASE " + BracketName(database) + " SET MULTI_USER WITH NO_WAIT";
}

std::string DeclareUpdateCursor(std::string_view cursor, std::string_view select) {
    return "DECLARE " + std::string(cursor) + " CURSOR GLOBAL KEYSET FOR " + std::string(select) + " FOR UPDATE";
}

std::string OpenCursor(std::string_view cursor) {
    return "OPEN " + std::string(cursor);
}

std::string FetchNext(std::string_view cursor) {
    return "FETCH NEXT FROM " + std::string(cursor);
}

std::string UpdateCurrentRow(std::string_view cursor, std::string_view table, std::string_view column) {
    return "UPDATE " + std::string(table) + " SET " + BracketName(column) + " = ? WHERE CURRENT OF " +
           std::string(cursor);
}

std::string CloseCursor(std::string_view cursor) {
    return "CLOSE " + std::string(cursor);
}

std::string DeallocateCursor(std::string_view cursor) {
    return "DEALLOCATE " + std::string(cursor);
}

}  // namespace sqlstore::tsql

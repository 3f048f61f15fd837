#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "run/MacroBatches.h"
#include "run/MacroTransaction.h"

namespace {

bool IsWhiteSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The text from position up to, not including, the delimiter or the end. After a comma the
// position moves past it (past the end when there is none); at a '}' it stays on it.
CString ReadArgument(const CString& text, int& position, char delimiter) {
    int start = std::min(position, text.GetLength());
    int end = text.Find(delimiter, start);
    if (end < 0) end = text.GetLength();
    position = delimiter == ',' ? end + 1 : end;
    return text.Mid(start, end - start);
}

// As ReadArgument, but apostrophes and double quotes toggle one quote flag, and inside
// quotes the delimiter is an ordinary character. The quotes stay in the argument.
CString ReadQuotedArgument(const CString& text, int& position, char delimiter) {
    int start = std::min(position, text.GetLength());
    int end = start;
    bool quoted = false;
    for (; end < text.GetLength(); ++end) {
        char ch = text[end];
        if (ch == '\'' || ch == '"')
            quoted = !quoted;
        else if (!quoted && ch == delimiter)
            break;
    }
    position = delimiter == ',' ? end + 1 : end;
    return text.Mid(start, end - start);
}

// The statement without the macro: the text before its "{{" and the text that begins two
// characters after the '}' that ended it.
CString CutMacro(const CString& statement, int start, int closingBrace) {
    return statement.Left(start) + statement.Mid(closingBrace + 2);
}

// True when every table of that name holds the column as a character type, whose text is
// its value. Any other type is read and written back as the driver shows it, which a cast
// to text on the server does not always give again (a datetime loses its seconds).
bool HoldsTextOnly(DB::Database& connection, const CString& table, const CString& column) {
    DB::Recordset types(connection, ColumnTypesQuery(table, column));
    if (types.IsEOF()) return false;
    for (; !types.IsEOF(); types.MoveNext()) {
        CString type = types.GetFieldAsString(0);
        type.MakeLower();
        if (type != "char" && type != "varchar" && type != "text" && type != "nchar" && type != "nvarchar" &&
            type != "ntext")
            return false;
    }
    return true;
}

}  // namespace

void CDatabaseUpgraderDlg::SkipWhiteSpace(const CString& text, int& position) {
    while (position < text.GetLength() && IsWhiteSpace(text[position])) ++position;
}

void CDatabaseUpgraderDlg::ExpandMacros(CString& statement, DB::Database& connection, bool generateOnly,
                                        CString& scriptText) {
    for (;;) {
        int start = statement.Find("{{");
        if (start < 0) return;
        int position = start + 2;
        SkipWhiteSpace(statement, position);
        int keywordStart = position;
        while (position < statement.GetLength() && !IsWhiteSpace(statement[position]) && statement[position] != '}')
            ++position;
        CString keyword = statement.Mid(keywordStart, position - keywordStart);

        if (keyword.CompareNoCase("create_unique") == 0) {
            ExpandCreateUnique(statement, start, position, connection, generateOnly, scriptText);
        } else if (keyword.CompareNoCase("zento_database") == 0) {
            SkipWhiteSpace(statement, position);
            int close = statement.Find('}', position);
            if (close < 0) close = statement.GetLength();
            statement = statement.Left(start) + m_ConnectionDetails.GetDatabase() + statement.Mid(close + 2);
        } else if (keyword.CompareNoCase("replace") == 0) {
            ExpandReplace(statement, start, position, connection, generateOnly, scriptText);
        } else {
            CString message;
            message.Format("Unknown keyword '%s'", keyword);
            AfxMessageBox(message, MB_OK);
            return;
        }
    }
}

void CDatabaseUpgraderDlg::ExpandCreateUnique(CString& statement, int start, int position, DB::Database& connection,
                                              bool generateOnly, CString& scriptText) {
    SkipWhiteSpace(statement, position);
    CString table = ReadArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString column = ReadArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString sourceTable = ReadArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString sourceColumn = ReadArgument(statement, position, '}');
    sourceColumn.TrimRight();

    CString query;
    query.Format("select max( %s ) + 1 from %s", sourceColumn, sourceTable);
    DB::Recordset first(connection, query);
    long value = first.IsNull(0) ? 1 : first.GetFieldAsLong(0);

    CString alter;
    alter.Format("alter table %s add %s int", table, column);
    if (generateOnly) {
        // Nothing is written to the database the script is generated from: the script
        // adds the column and numbers its rows when it runs.
        scriptText += alter + "\r\nGO\r\n";
        scriptText += NumberRowsBatch(table, column, sourceTable, sourceColumn);
    } else {
        // The column and its numbers together, or neither.
        MacroTransaction work(connection);
        connection.Execute(alter);
        connection.Execute(NumberRowsFromBatch(table, column, value));
        work.Commit();
    }
    statement = CutMacro(statement, start, position);
}

void CDatabaseUpgraderDlg::ExpandReplace(CString& statement, int start, int position, DB::Database& connection,
                                         bool generateOnly, CString& scriptText) {
    SkipWhiteSpace(statement, position);
    CString table = ReadArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString column = ReadArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString searchText = ReadQuotedArgument(statement, position, ',');
    SkipWhiteSpace(statement, position);
    CString replacementText = ReadQuotedArgument(statement, position, '}');

    if (generateOnly) {
        // The query still runs, so that a wrong table or column fails here as in run mode;
        // the rows are rewritten when the script runs.
        CString query;
        query.Format("SELECT %s FROM %s", BracketedName(column), BracketedName(table));
        DB::Recordset rows(connection, query);
        NormaliseReplaceText(searchText);
        NormaliseReplaceText(replacementText);
        scriptText += ReplaceInColumnBatch(table, column, searchText, replacementText);
    } else {
        ReplaceInColumn(connection, table, column, searchText, replacementText);
    }
    statement = CutMacro(statement, start, position);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the macro parts are taken by value as the program has them
void CDatabaseUpgraderDlg::ReplaceInColumn(DB::Database& connection, CString table, CString column, CString searchText,
                                           CString replacementText) {
    NormaliseReplaceText(searchText);
    NormaliseReplaceText(replacementText);
    const bool textOnly = HoldsTextOnly(connection, table, column);
    // Every row rewritten, or none.
    MacroTransaction work(connection);
    if (textOnly) {
        connection.Execute(ReplaceInColumnStatement(table, column, searchText, replacementText));
    } else {
        CString query;
        query.Format("SELECT %s FROM %s", BracketedName(column), BracketedName(table));
        DB::Recordset rows(connection, query);
        while (!rows.IsEOF()) {
            // A NULL has no text to replace in: it stays NULL.
            if (!rows.IsNull(0)) {
                CString value = rows.GetFieldAsString(0);
                value.Replace(searchText, replacementText);
                rows.SetFieldAsString(0, value);
            }
            rows.MoveNext();
        }
    }
    work.Commit();
}

void CDatabaseUpgraderDlg::NormaliseReplaceText(CString& text) {
    text.TrimLeft();
    text.TrimRight();
    text.Remove('\'');
    text.Remove('"');
    text.Replace("\\r", "\r");
    text.Replace("\\n", "\n");
    text.Replace("\\t", "\t");
}

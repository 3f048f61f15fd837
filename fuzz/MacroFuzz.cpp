// The runner's inline macros on arbitrary statements, through the upgrade dialog and a fake
// connection that answers every cursor with a few rows. Input: one byte of flags (bit 0:
// generate-only mode), then the statement.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "run/CDatabaseUpgraderDlg.h"

namespace {

using sqlstore::engine::BatchResult;
using sqlstore::engine::Value;

constexpr const char* kConfiguration =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<DataSources default=\"Quillex\">\n"
    "  <DataSource name=\"Quillex\" engine=\"local\">\n"
    "    <Server folder=\"LocalServer\"/>\n"
    "    <Database>Quillex</Database>\n"
    "  </DataSource>\n"
    "</DataSources>\n";

// Rows of a cursor before it runs dry, and the values they carry in turn.
constexpr int kRowsPerCursor = 3;
const Value kValues[] = {std::string("it's {{here}}"), std::nullopt, std::string("41")};

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if ((text[i] | 0x20) != (start[i] | 0x20)) return false;
    return true;
}

class FakeConnection : public sqlstore::engine::Connection {
public:
    BatchResult execute(std::string_view batch, std::span<const Value>) override {
        ++m_batches;
        if (StartsWithNoCase(batch, "DECLARE ")) m_fetched = 0;
        if (StartsWithNoCase(batch, "FETCH ")) {
            if (m_fetched >= kRowsPerCursor) return {};
            const Value& value = kValues[m_fetched++ % std::size(kValues)];
            return {{{{"value"}, {{value}}}}, {}, -1};
        }
        // a column's type: text and not, in turn, so that both forms of replace are tried
        if (StartsWithNoCase(batch, "SELECT DATA_TYPE "))
            return {{{{"DATA_TYPE"}, {{std::string(m_batches % 2 ? "nvarchar" : "datetime")}}}}, {}, -1};
        if (StartsWithNoCase(batch, "select "))
            return {{{{"value"}, {{kValues[m_batches % std::size(kValues)]}}}}, {}, -1};
        return {};
    }
    std::string databaseName() const override { return "Quillex"; }
    std::string serverName() const override { return "fake"; }

private:
    int m_fetched = 0;
    std::size_t m_batches = 0;
};

int g_boxes = 0;

// Lines of the script that a script runner takes for a batch separator.
int GoLines(std::string_view script) {
    int lines = 0;
    for (std::size_t start = 0; start <= script.size();) {
        std::size_t end = script.find('\n', start);
        std::string_view line =
            script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.size() == 2 && (line[0] | 0x20) == 'g' && (line[1] | 0x20) == 'o') ++lines;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

int Occurrences(std::string_view text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InstallDataSourceConfiguration(kConfiguration);
    AfxSetAppName("Database Upgrader");
    // A box for an unknown keyword: counted, not shown.
    AfxSetMessageBoxHandler([](const char*, const char*, UINT type) {
        ++g_boxes;
        return AfxDefaultMessageBoxAnswer(type);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;
    if (input.empty()) return 0;
    const bool generateOnly = (input[0] & 1) != 0;
    CString statement{std::string(input.substr(1))};

    CStringArray statements;
    const apputil::CConnectionDetails details("Quillex", "QuillexAdmin", "Adm1nSecret", false);
    CDatabaseUpgraderDlg dialog(&statements, details);
    auto database = sqlstore::DatabaseAccess::Open(std::make_unique<FakeConnection>());
    CString script;
    g_boxes = 0;
    bool failed = false;
    fuzzsupport::ExpectOnlyProgramErrors([&] { dialog.ExpandMacros(statement, *database, generateOnly, script); },
                                         [&](const std::string&) { failed = true; });
    // Expansion ends on an unknown keyword, an error, or when no macro is left.
    if (!failed && g_boxes == 0)
        fuzzsupport::Require(statement.Find("{{") < 0, "a macro is left after a complete expansion");
    fuzzsupport::Require(g_boxes <= 1, "more than one box for one statement");
    if (!generateOnly) fuzzsupport::Require(script.IsEmpty(), "run mode wrote script text");
    // The texts of a statement on one line cannot end a batch of the script: only the batches' own ends do.
    if (input.find_first_of("\r\n", 1) == std::string_view::npos)
        fuzzsupport::Require(GoLines(script.str()) == Occurrences(script.str(), "\r\nGO\r\n"),
                             "a macro's text makes a line of the script a batch separator");
    return 0;
}

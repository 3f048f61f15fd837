#include "tests/datascripts/ScriptDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "plan/LoadSqlScript.h"
#include "plan/SplitScriptBatches.h"

namespace datascripts {

namespace {

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

CString LoadScript(UINT id)
{
    CString text = LoadSqlScript(id);
    text.Replace("$database", LocalServerFixture::kDatabase);
    return text;
}

std::vector<std::string> Batches(const CString& text)
{
    CArray<CString, const char*> batches;
    SplitScriptBatches(text, batches);
    std::vector<std::string> result;
    for (int i = 0; i < batches.GetSize(); ++i) result.push_back(batches[i].str());
    return result;
}

ScriptDatabase::ScriptDatabase() : m_db(m_server.Connect())
{
    std::ifstream file(DBU_PRODUCT_SCHEMA, std::ios::binary);
    const std::string schema{std::istreambuf_iterator<char>(file), {}};
    for (const std::string& batch : Batches(CString(schema)))
        if (!IsBlank(batch)) m_db->execute(batch);
}

void ScriptDatabase::RunScript(UINT id)
{
    const std::vector<std::string> batches = Batches(LoadScript(id));
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (IsBlank(batches[i])) continue;
        try {
            m_db->execute(batches[i]);
        } catch (const sqlstore::engine::EngineError& error) {
            ADD_FAILURE() << "script " << id << ", batch " << i + 1 << ": " << error.what() << "\n" << batches[i];
            return;
        }
    }
}

sqlstore::engine::BatchResult ScriptDatabase::Execute(const std::string& batch) { return m_db->execute(batch); }

std::vector<Table> ScriptDatabase::Results(const std::string& batch)
{
    std::vector<Table> results;
    for (const auto& set : Execute(batch).resultSets) {
        Table rows;
        for (const auto& row : set.rows) {
            Row values;
            for (const auto& value : row) values.push_back(value.value_or("NULL"));
            rows.push_back(values);
        }
        results.push_back(rows);
    }
    return results;
}

Table ScriptDatabase::Rows(const std::string& batch)
{
    const std::vector<Table> results = Results(batch);
    return results.empty() ? Table{} : results.back();
}

std::vector<std::string> ScriptDatabase::Columns(const std::string& batch)
{
    const sqlstore::engine::BatchResult result = Execute(batch);
    return result.resultSets.empty() ? std::vector<std::string>{} : result.resultSets.back().columns;
}

std::string ScriptDatabase::Error(const std::string& batch)
{
    try {
        Execute(batch);
    } catch (const sqlstore::engine::EngineError& error) {
        return error.what();
    }
    return "<no error>";
}

}  // namespace datascripts

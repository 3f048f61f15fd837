/*
 * Translates an expression of stored code to SQL once and keeps the outcome by node and use.
 * CompileExpression puts a RecordingContext between the translator and the real context: it passes
 * the questions on, and either records them or marks the translation as not to be kept.
 * ExpressionCache::Find stores the outcome, a refusal included, so that later calls skip the work.
 */
#include "libs/sqlstore/local/tsql/exec/CompiledExpression.h"

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::tsql {

namespace {

// Passes a translation's questions on, noting the variables and @@values it binds and the types
// it reads; any other question makes the translation one that cannot be kept.
class RecordingContext : public TranslationContext {
public:
    explicit RecordingContext(TranslationContext& outer) : m_outer(outer) {}

    bool Keepable() const { return m_keepable; }
    CompiledExpression& Recorded() { return m_recorded; }

    SqlValue VariableValue(const std::string& name) override {
        SqlValue value = m_outer.VariableValue(name);
        // Recorded after the outer call, so a name whose lookup throws leaves no entry. The order
        // of these entries is the order in which the values are bound again.
        m_recorded.values.push_back({false, name});
        return value;
    }
    SqlValue SystemVariableValue(const std::string& name) override {
        SqlValue value = m_outer.SystemVariableValue(name);
        m_recorded.values.push_back({true, name});
        return value;
    }
    std::optional<DataType> VariableType(const std::string& name) override {
        auto type = m_outer.VariableType(name);
        m_recorded.variableTypes.emplace_back(name, type);
        return type;
    }

    // From here on the mere asking rules out keeping, whatever the answer is.
    SqlValue ParameterValue(int index) override { return Unkept().ParameterValue(index); }
    std::string CurrentDatabase() const override { return Unkept().CurrentDatabase(); }
    std::optional<DataType> TableColumnType(const Name& table, const std::string& column) override {
        return Unkept().TableColumnType(table, column);
    }
    bool IsUserFunction(const Name& name) override { return Unkept().IsUserFunction(name); }
    bool DatabaseExists(const std::string& name) const override { return Unkept().DatabaseExists(name); }
    bool IsCataloguedTable(const std::string& name) override { return Unkept().IsCataloguedTable(name); }
    const CreateModuleStmt* View(const Name& name) override { return Unkept().View(name); }
    std::optional<std::int64_t> ScalarFunction(const Name& name, bool viaView) override {
        return Unkept().ScalarFunction(name, viaView);
    }
    std::optional<TableFunctionSource> TableFunction(const Name& name, bool viaView) override {
        return Unkept().TableFunction(name, viaView);
    }
    std::string TableVariable(const std::string& name) override { return Unkept().TableVariable(name); }
    std::optional<SqlValue> ErrorFunction(const std::string& name) override { return Unkept().ErrorFunction(name); }

private:
    TranslationContext& Unkept() const {
        m_keepable = false;
        return m_outer;
    }

    TranslationContext& m_outer;
    // Mutable because const questions such as CurrentDatabase and DatabaseExists must clear it as
    // well.
    mutable bool m_keepable = true;
    CompiledExpression m_recorded;
};

}  // namespace

std::optional<CompiledExpression> CompileExpression(TranslationContext& context, const Expr& expr, ExpressionUse use) {
    RecordingContext recording(context);
    SqliteTranslator translator(recording);
    const std::string expression = translator.Expression(expr);
    // The CASE turns a condition that is NULL into 0, so an unknown truth reads as false.
    std::string sql =
        use == ExpressionUse::Value ? "SELECT " + expression : "SELECT CASE WHEN " + expression + " THEN 1 ELSE 0 END";
    std::optional<DataType> type;
    // Asked before the Keepable check, because finding the type may put further questions to the
    // context.
    if (use == ExpressionUse::Value) type = translator.TypeOf(expr);
    CompiledExpression& compiled = recording.Recorded();
    // every bound value must be one of the recorded ones, in their order
    if (!recording.Keepable() || !translator.Views().empty() || !translator.ReadObjects().empty() ||
        translator.Binds().size() != compiled.values.size())
        return std::nullopt;
    compiled.sql = std::move(sql);
    compiled.type = std::move(type);
    // compiled refers to a member of the recorder, so without the move the whole record would be
    // copied.
    return std::move(compiled);
}

bool SameType(const DataType& a, const std::optional<DataType>& b) {
    return b && a.name == b->name && a.length == b->length && a.scale == b->scale;
}

const CompiledExpression* ExpressionCache::Find(TranslationContext& context, const Expr& expr, ExpressionUse use) {
    // One node used both as a value and as a condition has two entries, since their SQL differs.
    // The key is the node's address, so the nodes must outlive the cache.
    const auto key = std::make_pair(&expr, use);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        std::optional<CompiledExpression> compiled;
        try {
            compiled = CompileExpression(context, expr, use);
        } catch (const engine::EngineError&) {
            // tried again at the next call: it may declare the variable this one had not
            return nullptr;
        }
        found = m_entries.emplace(key, std::move(compiled)).first;
    }
    // The pointer stays good after later calls: a std::map does not move its entries, and nothing
    // here erases one.
    return found->second ? &*found->second : nullptr;
}

}  // namespace sqlstore::local::tsql

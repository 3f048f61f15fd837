#include "libs/sqlstore/local/tsql/ColumnValue.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/ExpressionTypes.h"

namespace sqlstore::local::tsql {

engine::EngineError TextIntoBinary(const ColumnTarget& target)
{
    return engine::EngineError(std::string("Implicit conversion from data type ") +
                                   (target.nationalValue ? "nvarchar" : "varchar") + " to " + target.type.name +
                                   (target.type.isMax() ? "(max)" : "") +
                                   " is not allowed. Use the CONVERT function to run this query.",
                               "42000", 257);
}

void CheckValueType(ColumnTarget& target, const std::optional<DataType>& valueType)
{
    if (!valueType)
        return;
    const TypeFamily value = FamilyOf(valueType->name);
    const bool text = value == TypeFamily::FixedText || value == TypeFamily::VarText;
    target.nationalValue = text && IsNationalType(*valueType);
    if (text && FamilyOf(target.type.name) == TypeFamily::Binary)
        throw TextIntoBinary(target);
}

SqlValue StoreValue(const SqlValue& value, const ColumnTarget& target, std::string_view dateFormat)
{
    if (value.isNull()) {
        if (target.notNull)
            throw engine::EngineError("Cannot insert the value NULL into column '" + target.column + "', table '" +
                                      target.table + "'; column does not allow nulls. " +
                                      (target.update ? "UPDATE" : "INSERT") + " fails.");
        return value;
    }
    const TypeFamily family = FamilyOf(target.type.name);
    if ((family == TypeFamily::FixedText || family == TypeFamily::VarText) && !target.type.isMax()) {
        const long long length = target.type.length ? *target.type.length : (target.type.name == "sysname" ? 128 : 1);
        std::string text = *value.ToText();
        const auto limit = static_cast<std::size_t>(length);
        if (CharacterCount(text) > limit) {
            std::string kept = FirstCharacters(text, limit);
            if (text.find_first_not_of(' ', kept.size()) != std::string::npos)
                throw engine::EngineError("String or binary data would be truncated in table '" + target.table +
                                          "', column '" + target.column + "'. Truncated value: '" + kept + "'.");
            text = std::move(kept);
        }
        if (family == TypeFamily::FixedText)
            text.append(limit - CharacterCount(text), ' ');
        return SqlValue::Text(std::move(text));
    }
    if (family == TypeFamily::Binary && value.type == SqlValue::Type::Text)
        throw TextIntoBinary(target);
    if (family == TypeFamily::Binary && target.type.length && !target.type.isMax()) {
        const SqlValue bytes = ConvertValue(value, DataType{"varbinary", -1, {}}, false, dateFormat);
        if (bytes.text.size() > static_cast<std::size_t>(*target.type.length))
            throw engine::EngineError("String or binary data would be truncated in table '" + target.table +
                                      "', column '" + target.column + "'. Truncated value: ''.", "22001", 2628);
    }
    return ConvertValue(value, target.type, false, dateFormat);
}

}  // namespace sqlstore::local::tsql

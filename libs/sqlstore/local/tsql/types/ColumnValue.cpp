/*
 * Turns a value into what a column stores, or throws T-SQL's error for it. CheckValueType runs
 * once on the value's declared type, if known, and records in the target how messages should name
 * it; StoreValue then handles each value. Character types with a length are measured and padded
 * here, while other types are left to ConvertValue.
 */
#include "libs/sqlstore/local/tsql/types/ColumnValue.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/TypeRules.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

engine::EngineError TextIntoBinary(const ColumnTarget& target) {
    return errors::ImplicitConversionNotAllowed(target.nationalValue ? "nvarchar" : "varchar",
                                                target.type.name + (target.type.isMax() ? "(max)" : ""));
}

// Without a known type the target stays as it was. nationalValue must be set before the throw,
// since TextIntoBinary reads it for the message.
void CheckValueType(ColumnTarget& target, const std::optional<DataType>& valueType) {
    if (!valueType) return;
    const TypeFamily value = FamilyOf(valueType->name);
    const bool text = value == TypeFamily::FixedText || value == TypeFamily::VarText;
    target.nationalValue = text && IsNationalType(*valueType);
    if (text && FamilyOf(target.type.name) == TypeFamily::Binary) throw TextIntoBinary(target);
}

SqlValue StoreValue(const SqlValue& value, const ColumnTarget& target, std::string_view dateFormat) {
    if (value.isNull()) {
        if (target.notNull)
            throw errors::NullNotAllowed(target.column, target.table, target.update ? "UPDATE" : "INSERT");
        return value;
    }
    const TypeFamily family = FamilyOf(target.type.name);
    if ((family == TypeFamily::FixedText || family == TypeFamily::VarText) && !target.type.isMax()) {
        // A missing length means 1 character, except for sysname, which has 128.
        const long long length = target.type.length ? *target.type.length : (target.type.name == "sysname" ? 128 : 1);
        std::string text = *value.ToText();
        const auto limit = static_cast<std::size_t>(length);
        if (CharacterCount(text) > limit) {
            std::string kept = FirstCharacters(text, limit);
            // kept is a prefix of text, so its size in bytes is where the cut-off part begins. 'ab
            // ' fits varchar(2) as 'ab', but 'abc' throws and reports 'ab'.
            if (text.find_first_not_of(' ', kept.size()) != std::string::npos)
                throw errors::StringTruncated(target.table, target.column, kept);
            text = std::move(kept);
        }
        // Padding is counted in characters, not bytes. The cut above ensures the subtraction
        // cannot go below zero.
        if (family == TypeFamily::FixedText) text.append(limit - CharacterCount(text), ' ');
        return SqlValue::Text(std::move(text));
    }
    if (family == TypeFamily::Binary && value.type == SqlValue::Type::Text) throw TextIntoBinary(target);
    if (family == TypeFamily::Binary && target.type.length && !target.type.isMax()) {
        // Measured first as varbinary without a limit, because converting straight to the column's
        // type would cut the surplus bytes silently instead of raising the error.
        const SqlValue bytes = ConvertValue(value, DataType{"varbinary", -1, {}}, false, dateFormat);
        if (bytes.text.size() > static_cast<std::size_t>(*target.type.length))
            throw errors::StringTruncatedToNothing(target.table, target.column);
    }
    return ConvertValue(value, target.type, false, dateFormat);
}

}  // namespace sqlstore::local::tsql

/*
 * Turns a remote procedure call into a T-SQL batch that declares a variable per argument, executes
 * the procedure and selects its status and outputs. Argument values travel separately as
 * parameters for the ? marks, while the procedure and parameter names become part of the text, so
 * they are requoted or checked first.
 */
#include "libs/sqlstore/local/tds/CallBatch.h"

#include <cctype>

namespace sqlstore::local::tds {

namespace {

// The parts of a multi-part name, their brackets or quotes taken off.
std::vector<std::string> NameParts(const std::string& name) {
    // Starts with one empty part that characters are added to; a dot outside quotes opens the
    // next. [a.b].c gives a.b and c, and [a]]b] gives a]b.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        if (ch == '[' || ch == '"') {
            const char close = ch == '[' ? ']' : '"';
            std::size_t k = i + 1;
            for (;; ++k) {
                if (k >= name.size()) throw engine::EngineError("The procedure name '" + name + "' is not closed.");
                if (name[k] == close) {
                    if (k + 1 < name.size() && name[k + 1] == close) {
                        parts.back() += close;
                        ++k;
                        continue;
                    }
                    break;
                }
                parts.back() += name[k];
            }
            // Leaves i on the closing mark, which the loop's own increment then passes.
            i = k;
        } else if (ch == '.') {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    if (parts.size() > 4) throw engine::EngineError("The procedure name '" + name + "' has more than four parts.");
    // Only the last part must be present; db..p passes with an empty middle part.
    if (parts.back().empty()) throw engine::EngineError("The RPC names no procedure.");
    return parts;
}

// Doubling each ] keeps it from ending the name early: a]b becomes [a]]b].
std::string Quoted(const std::string& part) {
    std::string out = "[";
    for (const char ch : part) {
        out += ch;
        if (ch == ']') out += ']';
    }
    return out + "]";
}

// A parameter's name as the client sent it, checked to be one T-SQL would take.
std::string ParameterName(const std::string& name) {
    // The name goes into the batch unquoted, so anything outside this set is refused. The size
    // counts bytes, and bytes from 0x80 up let UTF-8 letters through.
    bool ok = name.size() >= 2 && name.size() <= 128 && name[0] == '@';
    for (std::size_t i = 1; ok && i < name.size(); ++i) {
        const auto ch = static_cast<unsigned char>(name[i]);
        ok = std::isalnum(ch) != 0 || ch == '_' || ch == '@' || ch == '#' || ch == '$' || ch >= 0x80;
    }
    if (!ok) throw engine::EngineError("The RPC's parameter name '" + name + "' is not a valid parameter name.");
    return name;
}

}  // namespace

engine::Value MarkerValue(const tsql::SqlValue& value) {
    if (value.isNull()) return std::nullopt;
    if (value.type == tsql::SqlValue::Type::Blob || value.type == tsql::SqlValue::Type::Text) return value.text;
    return value.ToText();
}

// For dbo.p with an input @a and an output @b, the EXEC line reads EXEC @rpc_status = [dbo].[p] @a
// = @rpc_1, @b = @rpc_2 OUTPUT, and the final SELECT returns the status followed by @rpc_2.
CallBatch MakeCallBatch(const std::string& procedure, const std::vector<RpcParameter>& arguments,
                        const std::string& outputsColumn) {
    CallBatch call;
    std::string name;
    for (const std::string& part : NameParts(procedure)) name += (name.empty() ? "" : ".") + Quoted(part);
    std::string exec = "EXEC @rpc_status = " + name;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const RpcParameter& argument = arguments[i];
        const std::string variable = "@rpc_" + std::to_string(i + 1);
        exec += i == 0 ? " " : ", ";
        if (!argument.name.empty()) exec += ParameterName(argument.name) + " = ";
        // An output argument needs a variable to receive its result, so it is declared even when
        // marked as default. A skipped argument still uses up its number, keeping variable names
        // tied to argument positions.
        if (argument.byDefault && !argument.output) {
            exec += "DEFAULT";
            continue;
        }
        call.text += "DECLARE " + variable + " " + DeclaredName(argument.type) + " = ?;\n";
        // Pushed together with its DECLARE, so the values stay in the order of the ? marks.
        call.values.push_back(MarkerValue(argument.value));
        exec += variable;
        if (argument.output) {
            exec += " OUTPUT";
            call.outputs.push_back(i);
        }
    }
    call.text += "DECLARE @rpc_status int;\n" + exec + ";\nSELECT @rpc_status AS " + Quoted(outputsColumn);
    // Columns after the status follow call.outputs, whose zero-based indexes lead back to the
    // arguments.
    for (const std::size_t i : call.outputs) call.text += ", @rpc_" + std::to_string(i + 1);
    return call;
}

}  // namespace sqlstore::local::tds

// RPC requests: stored procedures by name, sp_executesql and the prepare family, each run
// by the engine as a batch of the server's own text (CallBatch); server cursors refused.
#include <random>

#include "libs/sqlstore/local/tds/CallBatch.h"
#include "libs/sqlstore/local/tds/PreparedStatements.h"
#include "libs/sqlstore/local/tds/ResultStream.h"
#include "libs/sqlstore/local/tds/RpcRequest.h"
#include "libs/sqlstore/local/tds/TdsConnection.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tds {

namespace {

// A client names a procedure by text or by a well-known number; both end up as a name, so the
// dispatch needs one set of comparisons. An id without a case here becomes sp_cursor and is
// refused as a cursor call.
std::string ProcedureName(const RpcCall& call) {
    if (!call.procedureId) return call.procedure;
    switch (static_cast<ProcedureId>(*call.procedureId)) {
        case ProcedureId::ExecuteSql:
            return "sp_executesql";
        case ProcedureId::Prepare:
            return "sp_prepare";
        case ProcedureId::Execute:
            return "sp_execute";
        case ProcedureId::PrepareExecute:
            return "sp_prepexec";
        case ProcedureId::PrepareExecuteRpc:
            return "sp_prepexecrpc";
        case ProcedureId::Unprepare:
            return "sp_unprepare";
        default:
            // 1 to 9: sp_cursor, sp_cursoropen, ... sp_cursorclose
            return "sp_cursor";
    }
}

// The last part of a name, without brackets, in lower case: what the dispatch compares.
std::string BareName(const std::string& name) {
    // "master.dbo.[SP_ExecuteSql]" is cut to "[SP_ExecuteSql]" and ends as "sp_executesql". A name
    // without a dot is taken whole.
    std::string last = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
    if (last.size() >= 2 && last.front() == '[' && last.back() == ']') last = last.substr(1, last.size() - 2);
    return tsql::Lower(last);
}

// Wraps a text as nvarchar(max), for which -1 is the length, because sp_executesql wants its
// statement and declarations as Unicode text.
RpcParameter TextArgument(const tsql::SqlValue& value, std::uint32_t tds) {
    RpcParameter argument;
    argument.type = WireTypeFor(tsql::DataType{"nvarchar", -1, {}}, tds);
    argument.value = value;
    return argument;
}

// Accepts a handle sent as an integer or as digits in a text, and gives 0 when neither can be
// read.
std::int32_t HandleOf(const RpcParameter& parameter) {
    if (parameter.value.type == tsql::SqlValue::Type::Integer)
        return static_cast<std::int32_t>(parameter.value.integer);
    if (auto parsed = tsql::ParseInteger(parameter.value.text)) return static_cast<std::int32_t>(*parsed);
    return 0;
}

// Two 32-bit draws make a 64-bit random part, so a column in the client's own results will not be
// mistaken for the one that carries the OUTPUT values.
std::string OutputsColumn() {
    std::random_device random;
    const std::uint64_t nonce = (static_cast<std::uint64_t>(random()) << 32) | random();
    return "rpc_outputs_" + tsql::HexDigits(std::string(reinterpret_cast<const char*>(&nonce), sizeof nonce));
}

}  // namespace

namespace {

// One call's arguments as the engine gets them, with the ordinal each had in the client's
// call (nullopt: one the server added, such as a prepared statement's text).
struct Arguments {
    std::vector<RpcParameter> values;
    // Runs parallel to values: both must grow together, as one index is used for both.
    std::vector<std::optional<std::uint16_t>> ordinals;
};

// Skips the leading parameters that the server handles itself but keeps the client's numbering:
// from 3 of five parameters gives the ordinals 3 and 4.
Arguments ClientArguments(const std::vector<RpcParameter>& parameters, std::size_t from) {
    Arguments arguments;
    for (std::size_t i = from; i < parameters.size(); ++i) {
        arguments.values.push_back(parameters[i]);
        arguments.ordinals.emplace_back(static_cast<std::uint16_t>(i));
    }
    return arguments;
}

}  // namespace

// Runs the calls of one request in order, all writing to the same stream. Those the engine
// executes go through the run lambda below; handles are kept in m_prepared, and unsupported
// procedures are answered with an error.
void TdsConnection::RunRpc(const Message& message) {
    const std::uint32_t tds = m_tokens->TdsVersion();
    std::vector<RpcCall> calls = ParseRpcRequest(message.payload, tds);
    ResultStream stream(
        *m_tokens, m_writer, m_session->Server().ServerName(), [this] { return m_session->options.noCount; },
        [this] { return CancelRequested(); });
    const std::string outputsColumn = OutputsColumn();
    // runs the procedure; the OUTPUT values come back as RETURNVALUE under the client's ordinals
    const auto run = [&](const std::string& procedure, const Arguments& arguments,
                         const std::vector<std::pair<std::uint16_t, const RpcParameter*>>& before,
                         const tsql::SqlValue& beforeValue) {
        CallBatch batch;
        try {
            batch = MakeCallBatch(procedure, arguments.values, outputsColumn);
        } catch (const engine::EngineError& error) {
            // A call that cannot be put into a batch fails alone; the calls after it in the
            // request still run.
            stream.ExtraError(50000, 16, 1, error.text());
            return;
        }
        std::optional<std::vector<tsql::SqlValue>> outputs;
        // The row with this column is kept back for the code below instead of being passed on as a
        // result set. It stays unset if the batch fails before producing it.
        stream.Capture(outputsColumn, [&](const std::vector<tsql::SqlValue>& row) { outputs = row; });
        Execute(stream, batch.text, batch.values);
        // The row holds the return status and then one column per OUTPUT parameter, so two outputs
        // need three columns. Without a complete row neither a status nor values are sent.
        if (!outputs || outputs->size() != batch.outputs.size() + 1) return;
        const tsql::SqlValue& status = (*outputs)[0];
        m_tokens->ReturnStatus(stream.Out(), static_cast<std::int32_t>(status.isNull() ? 0 : status.integer));
        for (const auto& [ordinal, parameter] : before)
            m_tokens->ReturnValue(stream.Out(), ordinal, parameter->name, WireTypeFor(parameter->type.source, tds),
                                  beforeValue);
        for (std::size_t k = 0; k < batch.outputs.size(); ++k) {
            // Leads from the output's place in the row to its argument. For sp_execute with a
            // handle, @a and @b OUTPUT, the arguments are text, declarations, @a, @b; the output
            // has index 3 and ordinal 2, and its value is in column 1, after the status.
            const std::size_t index = batch.outputs[k];
            const auto& ordinal = arguments.ordinals[index];
            // An argument the server added has no place in the client's call, so nothing is
            // returned for it.
            if (!ordinal) continue;
            const RpcParameter& parameter = arguments.values[index];
            m_tokens->ReturnValue(stream.Out(), *ordinal, parameter.name, WireTypeFor(parameter.type.source, tds),
                                  (*outputs)[k + 1]);
        }
    };
    for (std::size_t c = 0; c < calls.size(); ++c) {
        const RpcCall& call = calls[c];
        const std::string name = ProcedureName(call);
        // Used for the comparisons only; an ordinary procedure is run under its full name, which
        // keeps the schema and the letter case.
        const std::string bare = BareName(name);
        const std::vector<RpcParameter>& params = call.parameters;
        if (m_settings.logStatements) {
            std::string text = "call " + name;
            if (bare == "sp_executesql" && !params.empty())
                text += ": " + (m_settings.mask ? m_settings.mask(params[0].value.text) : params[0].value.text);
            Log(text);
        }
        try {
            // The prefix takes in the whole family, such as sp_cursoropen and sp_cursorclose,
            // along with the ids that ProcedureName maps to sp_cursor.
            if (bare.rfind("sp_cursor", 0) == 0) {
                stream.RefusedError(tsql::errors::NotSupported("Server cursors (" + bare + ")"));
            } else if (bare == "sp_prepexecrpc") {
                stream.RefusedError(tsql::errors::NotSupported("sp_prepexecrpc"));
            } else if (bare == "sp_prepare" || bare == "sp_prepexec") {
                // The three are the handle to return, the parameter declarations and the
                // statement.
                if (params.size() < 3) {
                    stream.RefusedError(tsql::errors::NotSupported(bare + " with fewer than three parameters"));
                } else if (const auto handle = m_prepared->Add({params[1].value, params[2].value})) {
                    if (bare == "sp_prepare") {
                        // Nothing is run for sp_prepare: the statement is only stored, so an error
                        // in its text shows up when it is executed.
                        m_tokens->ReturnStatus(stream.Out(), 0);
                        m_tokens->ReturnValue(stream.Out(), 0, params[0].name, WireTypeFor(params[0].type.source, tds),
                                              tsql::SqlValue::Int(*handle));
                    } else {
                        Arguments arguments;
                        // The client sends the declarations before the statement, while
                        // sp_executesql takes the statement first, so the two change places.
                        arguments.values = {TextArgument(params[2].value, tds), TextArgument(params[1].value, tds)};
                        arguments.ordinals = {std::nullopt, std::nullopt};
                        const Arguments rest = ClientArguments(params, 3);
                        arguments.values.insert(arguments.values.end(), rest.values.begin(), rest.values.end());
                        arguments.ordinals.insert(arguments.ordinals.end(), rest.ordinals.begin(), rest.ordinals.end());
                        // The new handle goes back under ordinal 0, ahead of the statement's own
                        // OUTPUT values.
                        run("sp_executesql", arguments, {{0, &params[0]}}, tsql::SqlValue::Int(*handle));
                    }
                } else {
                    stream.ExtraError(50000, 16, 1, "This connection holds too many prepared statements.");
                }
            } else if (bare == "sp_execute") {
                const PreparedStatements::Statement* prepared =
                    params.empty() ? nullptr : m_prepared->Find(HandleOf(params[0]));
                // Also reached when the call has no parameters at all, which is why the message
                // can say "(none)".
                if (prepared == nullptr) {
                    stream.ExtraError(
                        8179, 16, 2,
                        "Could not find prepared statement with handle " +
                            (params.empty() ? std::string("(none)") : std::to_string(HandleOf(params[0]))) + ".");
                } else {
                    Arguments arguments;
                    arguments.values = {TextArgument(prepared->text, tds), TextArgument(prepared->parameters, tds)};
                    arguments.ordinals = {std::nullopt, std::nullopt};
                    // Starts at 1, since the handle has been replaced by the stored text and
                    // declarations.
                    const Arguments rest = ClientArguments(params, 1);
                    arguments.values.insert(arguments.values.end(), rest.values.begin(), rest.values.end());
                    arguments.ordinals.insert(arguments.ordinals.end(), rest.ordinals.begin(), rest.ordinals.end());
                    run("sp_executesql", arguments, {}, {});
                }
            } else if (bare == "sp_unprepare") {
                if (!params.empty()) m_prepared->Remove(HandleOf(params[0]));
                m_tokens->ReturnStatus(stream.Out(), 0);
            } else {
                run(name, ClientArguments(params, 0), {}, {});
            }
        } catch (const BatchCancelled&) {
            // A cancel ends the whole request, so the calls still waiting in it are not run.
            EndCancelled(stream, "call");
            return;
        }
        SendEnvironmentChanges(stream);
        // Each call but the last is closed here with the "more" flag; with three calls that makes
        // two such tokens, and Finish writes the closing one. A client that saw no such flag would
        // stop reading too early.
        if (c + 1 < calls.size())
            m_tokens->Done(stream.Out(), DoneKind::DoneProc, stream.HadError() ? kDoneMore | kDoneError : kDoneMore, 0,
                           0);
    }
    stream.Finish(DoneKind::DoneProc);
}

}  // namespace sqlstore::local::tds

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The one interface both database engines implement. DB::Database, DB::Recordset and
// rowreader stand on it; the engine contract tests run against every engine through it.
namespace sqlstore::engine {

// A field or parameter: NULL, or text. Numbers travel as their decimal text.
using Value = std::optional<std::string>;

struct ResultSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

struct BatchResult {
    std::vector<ResultSet> resultSets;  // in the order the batch produced them
    std::vector<std::string> messages;  // informational messages (PRINT, severity <= 10)
    long long rowsAffected = -1;        // of the last statement that reported a count
};

// A server error. what() is the server's message as the server wrote it, without
// driver prefixes; several messages of one error are joined in order.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& message, std::string sqlState = {}, long nativeError = 0)
        : std::runtime_error(message), m_text(message), m_sqlState(std::move(sqlState)), m_nativeError(nativeError) {}
    // The message whole, as it was built: what() ends at a NUL a quoted name may hold.
    const std::string& text() const { return m_text; }
    const std::string& sqlState() const { return m_sqlState; }
    long nativeError() const { return m_nativeError; }
    // What the batch produced before it failed (results, messages), where the engine kept it.
    const BatchResult* partial() const { return m_partial.get(); }
    void setPartial(BatchResult partial) { m_partial = std::make_shared<const BatchResult>(std::move(partial)); }

private:
    std::string m_text;
    std::string m_sqlState;
    long m_nativeError;
    std::shared_ptr<const BatchResult> m_partial;
};

// The connection could not be made or the login was refused. Never carries the password.
class ConnectError : public EngineError {
public:
    using EngineError::EngineError;
};

class Connection {
public:
    virtual ~Connection() = default;

    // Runs one batch; '?' markers in it take params in order. Every result and message
    // is drained; an error anywhere in the batch throws EngineError.
    virtual BatchResult execute(std::string_view batch, std::span<const Value> params = {}) = 0;

    // The database this connection uses, and the server, for messages.
    virtual std::string databaseName() const = 0;
    virtual std::string serverName() const = 0;
};

// Opens a connection from a connection text (apputil/ConnectionText.h): the Engine key
// picks the engine. Throws ConnectError.
std::unique_ptr<Connection> openConnection(std::string_view connectionText);

// Tests only: every connection openConnection makes is handed to the wrapper, which returns
// the connection the caller gets (an engine of the test's own over it). Empty: none.
using ConnectionWrapper = std::function<std::unique_ptr<Connection>(std::unique_ptr<Connection>)>;
void setConnectionWrapper(ConnectionWrapper wrapper);

}  // namespace sqlstore::engine

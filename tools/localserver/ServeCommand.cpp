/*
 * Serves one folder in the foreground until a stop signal comes. RunServe turns the arguments into
 * ServeOptions, opens the folder, takes the ServeLock, installs the signal handlers, listens,
 * publishes the bound address and then stays in TdsServer::Run. A signal reaches Run through an
 * eventfd: the handler writes to the descriptor held in g_stopWake, and Run is given the same
 * descriptor. That global is shared by the whole process, so only one StopSignals may exist at a
 * time.
 */
#include "tools/localserver/ServeCommand.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tds/ServeLock.h"
#include "libs/sqlstore/local/tds/TdsServer.h"
#include "tools/localserver/StatementMask.h"

namespace dbu::localserver {

namespace {

using sqlstore::local::tds::ConnectionSettings;
using sqlstore::local::tds::ServerLimits;

// TakeOptions fills folder, listen, the limits and the logging switch; RunServe adds the opened
// folder and the statement mask to settings before the server gets them.
struct ServeOptions {
    std::string folder;
    std::string listen = "127.0.0.1:1433";
    ConnectionSettings settings;
};

// Accepts only a whole decimal number from low to high, both included. '12x' stops before the end
// of the text, ' 5' does not parse, and a value too large for long long is an error; each gives
// nullopt.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// False with the problem said on a malformed option.
bool TakeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& problem) {
    ServerLimits& limits = options.settings.limits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Reads the value after the option and steps i past it. arg was bound before the step, so
        // the messages still name the option and not its value. On nullopt the problem is already
        // set, and the caller just returns false.
        const auto numeric = [&](long long low, long long high) -> std::optional<long long> {
            if (!hasValue) {
                problem = "serve: " + arg + " takes a number.";
                return std::nullopt;
            }
            const auto value = Number(args[++i], low, high);
            if (!value)
                problem = "serve: " + arg + " takes a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ".";
            return value;
        };
        if (arg == "--listen") {
            if (!hasValue || args[i + 1].empty()) {
                problem = "serve: --listen takes an address and port, such as 127.0.0.1:1433.";
                return false;
            }
            // Only checked for being present; RunServe parses the address later.
            options.listen = args[++i];
        } else if (arg == "--log-statements") {
            options.settings.logStatements = true;
        } else if (arg == "--max-connections") {
            const auto value = numeric(1, 10'000);
            if (!value) return false;
            limits.maxConnections = static_cast<std::size_t>(*value);
        } else if (arg == "--login-timeout") {
            const auto value = numeric(1, 3600);
            if (!value) return false;
            limits.loginTimeout = std::chrono::seconds(*value);
        } else if (arg == "--max-request-mb") {
            const auto value = numeric(1, 2048);
            if (!value) return false;
            // The upper bound of 2048 gives 2,147,483,648 bytes, one more than a signed 32-bit
            // integer can hold, so the product must stay in a wider type.
            limits.maxMessageBytes = static_cast<std::size_t>(*value) * 1024 * 1024;
        } else if (arg == "--failed-login-pause-ms") {
            // Zero is allowed here, unlike for the other limits, and sets a pause of 0 ms.
            const auto value = numeric(0, 60'000);
            if (!value) return false;
            limits.failedLoginPause = std::chrono::milliseconds(*value);
        } else if (arg.starts_with("--")) {
            problem = "serve: unknown option '" + arg + "'.";
            return false;
        } else if (options.folder.empty()) {
            // The first word that is not an option is the folder, wherever it stands among the
            // options; a second one is refused.
            options.folder = arg;
        } else {
            problem = "serve takes one server folder.";
            return false;
        }
    }
    // An empty folder argument ends here too, since it leaves the field empty.
    if (options.folder.empty()) {
        problem = "serve takes the server folder.";
        return false;
    }
    return true;
}

// The one value a signal handler can reach: the descriptor that wakes the server. A signal
// may land on any thread (a sanitizer's or a library's too), so it is caught, not blocked.
std::atomic<int> g_stopWake{-1};

// Keeps to what a signal handler may do: an atomic load and write(), which is async-signal-safe.
// Writing the 8-byte value 1 raises the eventfd's counter and makes it readable. The counter keeps
// its value, so a signal that comes before the server starts waiting is not lost.
extern "C" void OnStopSignal(int /*signal*/) {
    const int fd = g_stopWake.load();
    const std::uint64_t one = 1;
    if (fd >= 0) [[maybe_unused]]
        const auto written = write(fd, &one, sizeof one);
}

// SIGTERM and SIGINT as a descriptor the server waits on, for as long as it serves.
class StopSignals {
public:
    // Non-blocking, so that the write in the handler cannot hang; close-on-exec, so that a program
    // started from here does not inherit the descriptor.
    StopSignals() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Stored before the handlers are installed, so that the first signal already finds the
        // descriptor.
        g_stopWake.store(m_fd);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &m_previousTerm);
        sigaction(SIGINT, &action, &m_previousInt);
    }
    ~StopSignals() {
        // The old handlers come back first, then the descriptor is hidden, then closed, so that a
        // later signal is not written to a closed or reused descriptor.
        sigaction(SIGTERM, &m_previousTerm, nullptr);
        sigaction(SIGINT, &m_previousInt, nullptr);
        g_stopWake.store(-1);
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would restore the handlers and close the descriptor a second time.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};

}  // namespace

std::string ServeUsageText() {
    // The limits shown come from a default ServerLimits, so the help follows a change there. The
    // default listen address is typed out and must be kept in step with ServeOptions.
    const ServerLimits defaults;
    return "Usage: dbu-localserver serve FOLDER [options]\n\n"
           "Serves the local server in FOLDER over TDS, as SQL Server's clients reach SQL Server, in the\n"
           "foreground until SIGTERM or SIGINT (Ctrl-C): running batches are cancelled, connections closed.\n"
           "Each connection gets its own session, as a local data source gets in process. One line per\n"
           "connection and per failure goes to standard error; passwords and statements never do.\n\n"
           "Options:\n"
           "  --listen ADDRESS:PORT       where to listen (default 127.0.0.1:1433); port 0 takes a free port,\n"
           "                              printed on standard output. Loopback addresses only: the server has\n"
           "                              no TLS, and logins and rows would cross the network unencrypted.\n"
           "  --log-statements            log each batch's text too, passwords of CREATE/ALTER LOGIN masked\n"
           "  --max-connections N         connections at a time; the next is refused (default " +
           std::to_string(defaults.maxConnections) +
           ")\n"
           "  --login-timeout SECONDS     time a client has to complete its login (default " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(defaults.loginTimeout).count()) +
           ")\n"
           "  --max-request-mb N          largest request, in MiB; a larger one closes its connection (default " +
           std::to_string(defaults.maxMessageBytes / (1024 * 1024)) +
           ")\n"
           "  --failed-login-pause-ms MS  delay before a refused login is answered (default " +
           std::to_string(defaults.failedLoginPause.count()) + ")\n";
}

int RunServe(const std::vector<std::string>& args, ToolStreams io) {
    // Looked for before anything is parsed, so 'serve --help' works without a folder.
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h") {
            io.out << ServeUsageText();
            return kExitOk;
        }
    ServeOptions options;
    std::string problem;
    if (!TakeOptions(args, options, problem)) {
        io.err << "dbu-localserver: " << problem << "\n\n" << ServeUsageText();
        return kExitUsage;
    }
    try {
        sqlstore::local::tds::ListenAddress address;
        // Has its own try so that a malformed address ends as wrong usage; the outer handlers
        // would report it as a failed operation.
        try {
            address = sqlstore::local::tds::ParseListenAddress(options.listen);
        } catch (const std::invalid_argument& error) {
            io.err << "dbu-localserver: serve: --listen: " << error.what() << ".\n";
            return kExitUsage;
        }
        // the folder is checked before anyone can connect: a wrong one fails here, said once
        const auto server = sqlstore::local::server::ServerFolder::Open(options.folder);
        // Taken before listening. It is declared before the server, so it is destroyed after it.
        sqlstore::local::tds::ServeLock lock(server->Folder());
        options.settings.folder = server->Folder();
        options.settings.mask = MaskStatementPasswords;
        sqlstore::local::tds::ServerLog log(io.err);
        // Declared before tds and so destroyed after it: the descriptor stays open for as long as
        // the server object exists.
        const StopSignals signals;
        sqlstore::local::tds::TdsServer tds(options.settings, log);
        tds.Listen(address);
        // Asked only after Listen, because port 0 gets its real number there. The lock, standard
        // output and the log all get this text.
        const std::string bound = tds.BoundAddress();
        lock.SetAddress(bound);
        io.out << "Listening on " << bound << "\n";
        // Run keeps control until the server stops, so without the flush a program reading the
        // address from a pipe could wait for it in vain.
        io.out.flush();
        log.Line("serving " + server->Folder().string() + " on " + bound);
        tds.Run(signals.Descriptor());
        return kExitOk;
    } catch (const sqlstore::engine::EngineError& error) {
        io.err << "dbu-localserver: " << error.what() << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        io.err << "dbu-localserver: serve: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace dbu::localserver

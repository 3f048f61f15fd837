// The real dbu-localserver serve: the port it prints, its log, the folder's lock, the
// loopback rule and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"
#include "tests/tds/RawClient.h"

namespace {

constexpr const char* kProgram = DBU_LOCALSERVER;

// A child process with its standard output and error on pipes.
class Child {
public:
    // Both pipes exist before the fork, so the two processes share them: the child keeps the write
    // ends as its output and error, the parent the read ends. A failed fork leaves m_pid at -1,
    // which the destructor skips.
    explicit Child(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kProgram));
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, and Wait then gives 127.
            _exit(127);
        }
        // The parent must drop its own write ends: while one stays open, reading the pipe never
        // meets the end of the stream, and FirstLine and Drain would wait forever after the
        // program has ended.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child() {
        // Wait sets m_pid to -1 once the process is reaped. Without this check kill would get -1,
        // which means every process the test may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The first line on standard output (waits for it, or for the end of the stream).
    std::string FirstLine() {
        // One byte at a time, so nothing after the newline is taken from the pipe and Output can
        // still return it. If the program ends without printing a line, the result is empty or the
        // unfinished line.
        std::string line;
        char ch = 0;
        while (read(m_out, &ch, 1) == 1 && ch != '\n') line += ch;
        return line;
    }
    // Only before Wait, which forgets the process id.
    void Signal(int signal) { kill(m_pid, signal); }
    // Waits for the end; the exit code (-1 for a signal).
    int Wait() {
        // Nothing is read from the pipes here, so what the program writes before it ends has to
        // fit in them.
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() { return Drain(m_err); }
    std::string Output() { return Drain(m_out); }

private:
    // Reads until every write end is closed, so the tests call Wait first; on a program still
    // running this blocks.
    static std::string Drain(int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
};

// The handle on the folder is local to the constructor, so it is gone before a test starts the
// program there. temp is declared before server because the path is built from it.
struct Folder {
    TempFolder temp;
    std::filesystem::path server = temp / "server";
    Folder() {
        auto made = sqlstore::local::server::ServerFolder::Create(server, true);
        made->LoginCatalog().CreateSqlLogin(tdstest::kLogin, tdstest::kPassword);
        made->LoginCatalog().AddRoleMember(sqlstore::local::server::serverrole::Sysadmin, tdstest::kLogin);
        made->CreateDatabase(tdstest::kDatabase);
    }
};

std::uint16_t PortOf(const std::string& line) {
    return static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
}

TEST(ServeCommand, ServesOnThePortItPrintsKeepsOthersOutAndEndsCleanlyOnSigterm) {
    Folder folder;
    // Port 0 lets the system pick a free port, so the printed line is the only place to learn it.
    Child serve({"serve", folder.server.string(), "--listen", "127.0.0.1:0"});
    const std::string line = serve.FirstLine();
    ASSERT_EQ(line.rfind("Listening on 127.0.0.1:", 0), 0u) << line << serve.Errors();
    const std::string address = line.substr(std::string("Listening on ").size());
    {
        // The block closes the client's connection before the server is told to stop.
        tdstest::RawClient client(PortOf(line));
        EXPECT_TRUE(tdstest::Accepted(client.LogIn()));
    }
    // the engine in process, the admin tool and a second server stay out, and say where it is served
    try {
        sqlstore::local::openLocalConnection({{apputil::connkey::ServerFolder, folder.server.string()},
                                              {apputil::connkey::Database, tdstest::kDatabase},
                                              {apputil::connkey::Integrated, "yes"}});
        ADD_FAILURE() << "the engine in process opened a served folder";
    } catch (const sqlstore::engine::ConnectError& error) {
        EXPECT_NE(std::string(error.what()).find("is served over TDS on " + address), std::string::npos)
            << error.what();
    }
    Child tool({"list-logins", folder.server.string()});
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_NE(tool.Errors().find("is served over TDS on " + address), std::string::npos);
    Child second({"serve", folder.server.string(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Errors().find("is served already on " + address), std::string::npos);

    serve.Signal(SIGTERM);
    // 0 means the program handled SIGTERM and exited by itself; death by the signal would give -1.
    EXPECT_EQ(serve.Wait(), 0);
    const std::string log = serve.Errors();
    EXPECT_NE(log.find("logged in as 'tds_admin' to 'Quillex'"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    // once it has stopped, the folder is everyone's again
    Child after({"list-logins", folder.server.string()});
    EXPECT_EQ(after.Wait(), 0) << after.Errors();
}

TEST(ServeCommand, RefusesAnAddressBeyondLoopbackAndSaysWhy) {
    Folder folder;
    Child serve({"serve", folder.server.string(), "--listen", "0.0.0.0:0"});
    // No signal is needed: the refusal has to end the program by itself, or this waits.
    EXPECT_EQ(serve.Wait(), 1);
    const std::string errors = serve.Errors();
    EXPECT_NE(errors.find("0.0.0.0 is not a loopback address"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unencrypted"), std::string::npos) << errors;
}

TEST(ServeCommand, LogsStatementsOnlyWhenAskedAndMasksLoginPasswords) {
    Folder folder;
    Child serve({"serve", folder.server.string(), "--listen", "127.0.0.1:0", "--log-statements"});
    const std::string line = serve.FirstLine();
    ASSERT_EQ(line.rfind("Listening on", 0), 0u) << serve.Errors();
    {
        tdstest::RawClient client(PortOf(line));
        ASSERT_TRUE(tdstest::Accepted(client.LogIn()));
        client.Send(tdstest::RawClient::Packet(
            1, tdstest::RawClient::Batch("CREATE LOGIN someone WITH PASSWORD = 'Sekrit-Value-9'; PRINT 'logged'")));
        // Waits for the whole response, so the batch has been answered before SIGINT ends the
        // server.
        client.ReadMessage();
    }
    serve.Signal(SIGINT);
    EXPECT_EQ(serve.Wait(), 0);
    const std::string log = serve.Errors();
    EXPECT_NE(log.find("batch: CREATE LOGIN someone WITH PASSWORD = "), std::string::npos) << log;
    // Looks for the start of the password alone, so a value masked only in part fails too.
    EXPECT_EQ(log.find("Sekrit"), std::string::npos) << log;
}

TEST(ServeCommand, HelpListsServeAndItsDefaults) {
    Child help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    // Output reads standard output only, so help printed as an error would fail here.
    EXPECT_NE(help.Output().find("serve"), std::string::npos);
    Child serveHelp({"serve", "--help"});
    EXPECT_EQ(serveHelp.Wait(), 0);
    const std::string text = serveHelp.Output();
    EXPECT_NE(text.find("(default 64)"), std::string::npos) << text;
    EXPECT_NE(text.find("(default 10)"), std::string::npos) << text;
    EXPECT_NE(text.find("(default 127.0.0.1:1433)"), std::string::npos) << text;
}

}  // namespace

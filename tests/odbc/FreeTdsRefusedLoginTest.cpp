// A server FreeTDS cannot reach or that never answers is, to rowreader's callers (the
// sysadmin test among them), a refused log-in: a CException pointer.
#include <gtest/gtest.h>

#include "interfaces/rowreader/rowreader.h"
#include "libs/apputil/ConnectionText.h"
#include "platform/afx/CException.h"
#include "tests/odbc/LoopbackListener.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

namespace key = apputil::connkey;
using odbctest::LoopbackListener;

CString ConnectionText(std::uint16_t port, const char* driver = "FreeTDS") {
    odbctest::UsePrivateOdbcConfig();
    return CString(apputil::FormatConnectionText({{key::Engine, "odbc"},
                                                  {key::DataSource, "Loopback"},
                                                  {key::Driver, driver},
                                                  {key::Host, "127.0.0.1"},
                                                  {key::Port, std::to_string(port)},
                                                  {key::Database, "Quillex"},
                                                  {key::User, "sa"},
                                                  {key::Password, "pw"},
                                                  {key::Integrated, "no"},
                                                  {key::LoginTimeout, "2"}})
                       .c_str());
}

// The refusal's text; empty when Create did not raise a CException.
std::string RefusalText(const CString& text) {
    try {
        rowreader::CConnection::Destroy(rowreader::CConnection::Create(text));
    } catch (CException* e) {
        char message[1024] = {};
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        return message[0] ? message : "(no message)";
    }
    return {};
}

TEST(FreeTdsRefusedLogin, EveryFailureToConnectReachesRowreadersCallersAsACException) {
    LoopbackListener mute(LoopbackListener::Mode::Silent);
    LoopbackListener hangsUp(LoopbackListener::Mode::Tds);
    const std::uint16_t ports[] = {LoopbackListener::UnusedPort(), mute.port(), hangsUp.port()};
    for (std::uint16_t port : ports) {
        const std::string message = RefusalText(ConnectionText(port));
        EXPECT_NE(message.find("database 'Quillex' on server '127.0.0.1," + std::to_string(port) + "'"),
                  std::string::npos)
            << "port " << port << ": " << message;
    }
    EXPECT_EQ(mute.connections(), 1);
    EXPECT_EQ(hangsUp.connections(), 1);
    EXPECT_NE(RefusalText(ConnectionText(hangsUp.port(), "FreeTDS 9")).find("'FreeTDS 9' is not registered"),
              std::string::npos);
}

}  // namespace

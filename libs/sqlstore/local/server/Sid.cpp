#include "libs/sqlstore/local/server/Sid.h"

#include <sodium.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {

std::string NewSid() {
    static const int initialised = sodium_init();
    if (initialised < 0) throw tsql::errors::RandomLibraryFailed();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static const char digits[] = "0123456789ABCDEF";
    std::string sid;
    for (unsigned char b : bytes) {
        sid += digits[b >> 4];
        sid += digits[b & 0xf];
    }
    return sid;
}

}  // namespace sqlstore::local::server

#pragma once

#include <string>

namespace sqlstore::local::server {

// A new security identifier: 16 random bytes as upper-case hex. Users find their login by it,
// so a login dropped and created again under the same name leaves the old users orphaned.
std::string NewSid();

}  // namespace sqlstore::local::server

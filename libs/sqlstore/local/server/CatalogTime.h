#pragma once

namespace sqlstore::local::server {

// SQL expression for "now" as catalogs keep dates: local time, "YYYY-MM-DD HH:MM:SS.mmm".
inline constexpr const char* kNowSql = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

}  // namespace sqlstore::local::server

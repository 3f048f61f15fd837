#pragma once

#include <filesystem>
#include <string_view>

namespace sqlstore::local::server {

class ServerFolder;

// Copies a database of the server to target, consistently while others use it (a
// single-user hold too): SQLite's online backup, read without the use lock. The copy is made
// beside target with mode 0600 and renamed over it; a link at target, or a target inside the
// server's folder, is refused. Encrypted modules stay sealed with the server's key, which the
// copy does not hold. engine::EngineError.
void BackupDatabase(ServerFolder& server, std::string_view database, const std::filesystem::path& target);

// Replaces a database of the server with a copy BackupDatabase made; a name the server does not
// know yet gets a new database (as CREATE DATABASE makes it) that takes the copy. Refused while
// any connection or session uses the database, for a file that is no database of this engine
// and for a new name that no database may have, with nothing changed. Encrypted modules sealed
// by another server are opened with the key of fromServer (that server) and sealed anew with
// this server's key; without it such a copy is refused. engine::EngineError.
void RestoreDatabase(ServerFolder& server, std::string_view database, const std::filesystem::path& backup,
                     ServerFolder* fromServer = nullptr);

}  // namespace sqlstore::local::server

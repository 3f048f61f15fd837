#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sqlstore::local::tds {

// A served folder belongs to its server: `serve` holds this lock (the file tds.lock in the
// folder, with the address it listens on) for as long as it runs, and the engine in process
// and the admin tool stay out while it is held. The kernel drops it with the process.
class ServeLock {
public:
    static constexpr const char* kFileName = "tds.lock";

    // Takes the lock; std::runtime_error saying why not (served already, or in use by
    // connections in process).
    explicit ServeLock(const std::filesystem::path& folder);
    ~ServeLock();
    ServeLock(const ServeLock&) = delete;
    ServeLock& operator=(const ServeLock&) = delete;

    // Records the address the server took, for the messages of those it keeps out.
    void SetAddress(const std::string& address);

    // The address of the server that holds the folder, or nullopt when none does.
    static std::optional<std::string> ServedAt(const std::filesystem::path& folder);
    // The message for those kept out of a served folder.
    static std::string ServedMessage(const std::filesystem::path& folder, const std::string& address);

private:
    std::filesystem::path m_file;
    int m_fd = -1;
};

}  // namespace sqlstore::local::tds

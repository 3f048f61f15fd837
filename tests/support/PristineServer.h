#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

// Fixture servers built once and copied for each test: a server folder is made by a build
// function once per key for the whole test run (under a lock, so parallel test processes
// wait for one build), kept in the test-artifacts folder, and copied where a test wants it.
// Without the test-artifacts folder (a test program run by hand) every copy is built afresh.
namespace dbutest::pristine {

namespace fs = std::filesystem;

// A 64-bit FNV-1a digest, enough to tell inputs apart.
class Key {
public:
    Key& Add(const std::string& text) {
        for (unsigned char c : text) m_value = (m_value ^ c) * 1099511628211ull;
        m_value = (m_value ^ 0xffu) * 1099511628211ull;  // keeps "ab"+"c" apart from "a"+"bc"
        return *this;
    }
    Key& AddFileContent(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file.string());
        return Add(file.string()).Add(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // A program by its path, size and time: a rebuilt program makes its servers anew.
    Key& AddProgram(const fs::path& program) {
        std::error_code ec;
        const fs::path resolved = fs::canonical(program, ec);
        const auto size = fs::file_size(resolved, ec);
        const auto time = fs::last_write_time(resolved, ec).time_since_epoch().count();
        return Add(resolved.string()).Add(std::to_string(size)).Add(std::to_string(time));
    }
    Key& AddThisProgram() { return AddProgram("/proc/self/exe"); }
    std::string Hex() const {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (int shift = 60; shift >= 0; shift -= 4) hex += digits[(m_value >> shift) & 0xf];
        return hex;
    }

private:
    std::uint64_t m_value = 14695981039346656037ull;
};

// The folder the built servers are kept in; empty without the test-artifacts folder.
inline fs::path CacheFolder() {
    const char* artifacts = std::getenv("DBU_TEST_ARTIFACTS");
    if (artifacts == nullptr || *artifacts == '\0') return {};
    return fs::path(artifacts) / "pristine-servers";
}

// A copy of a server folder with the modes a private server has: folders 0700, files 0600.
inline void CopyServer(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
    fs::permissions(to, fs::perms::owner_all);
    for (const auto& entry : fs::recursive_directory_iterator(to)) {
        fs::permissions(entry.path(),
                        entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A copy is a server of its own: the key its encrypted modules are sealed with is made on its
// first use instead of being shared (a built server seals nothing).
inline void ForgetModuleKey(const fs::path& server) {
    const fs::path catalog = server / "catalog.db";
    sqlite3* db = nullptr;
    const bool done =
        sqlite3_open_v2(catalog.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "DELETE FROM catalog_info WHERE key = 'module_key'", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!done) throw std::runtime_error("cannot prepare the catalog of " + server.string());
}

// Makes at target (which must not exist yet) the server folder build makes there. name: what
// the server is, for the cache folder's listing; key: everything the server depends on.
// build must throw when it fails: nothing half-made is kept.
inline void MakeServer(const std::string& name, const Key& key, const fs::path& target,
                       const std::function<void(const fs::path&)>& build) {
    const fs::path cache = CacheFolder();
    if (cache.empty()) {
        build(target);
        return;
    }
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const std::string stem = program + "-" + name;
    const fs::path built = cache / (stem + "@" + key.Hex());
    if (!fs::exists(built)) {
        fs::create_directories(cache);
        const fs::path lockFile = cache / (stem + ".lock");
        const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lockFile.string());
        try {
            if (!fs::exists(built)) {
                // Servers of earlier builds of this program are of no more use.
                for (const auto& entry : fs::directory_iterator(cache)) {
                    const std::string file = entry.path().filename().string();
                    if (entry.is_directory() && file.rfind(stem + "@", 0) == 0) fs::remove_all(entry.path());
                }
                const fs::path making = cache / (stem + ".making");
                fs::remove_all(making);
                build(making);
                ForgetModuleKey(making);
                fs::rename(making, built);  // whole or not at all, for the copies made without the lock
            }
        } catch (...) {
            ::close(lock);
            throw;
        }
        ::close(lock);
    }
    CopyServer(built, target);
}

}  // namespace dbutest::pristine

#include "tests/odbc/PrivateOdbcConfig.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace odbctest {

namespace {

void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Removes the folder when the test program ends.
struct Folder {
    std::filesystem::path path;
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

Folder MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbu-odbc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    Folder folder{pattern};
    Write(folder.path / "odbcinst.ini",
          std::string("[SQLite3]\nDescription=SQLite3 for the tests\nDriver=") + SqliteDriverFile +
              "\n\n[FreeTDS]\nDescription=FreeTDS for the tests\nDriver=" + FreeTdsDriverFile + "\n");
    Write(folder.path / "odbc.ini", "");
    Write(folder.path / "freetds.conf", "[global]\n");
    setenv("ODBCSYSINI", folder.path.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (folder.path / "odbc.ini").c_str(), 1);
    setenv("FREETDSCONF", (folder.path / "freetds.conf").c_str(), 1);
    return folder;
}

}  // namespace

const std::filesystem::path& UsePrivateOdbcConfig() {
    static const Folder folder = MakeFolder();
    return folder.path;
}

std::filesystem::path FreshFolder(const std::string& stem) {
    static std::atomic<int> next{0};
    std::filesystem::path folder = UsePrivateOdbcConfig() / (stem + "-" + std::to_string(++next));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace odbctest

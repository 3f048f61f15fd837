// What the file-reading and text fuzz targets share: a scratch folder of the process, the
// report of a finding, and the program's own error types told apart from every other escape.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CException.h"
#include "platform/com/ComError.h"

namespace fuzzsupport {

inline std::string_view& CurrentInput() {
    static std::string_view input;
    return input;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// On standard error and, with DBU_FUZZ_LOG set, at the end of that file (forked jobs keep no log).
[[noreturn]] inline void Finding(const std::string& what) {
    const std::string_view input = CurrentInput();
    std::fprintf(stderr, "\n*** %s\n*** input (%zu bytes): %.*s\n", what.c_str(), input.size(),
                 static_cast<int>(input.size()), input.data());
    if (const char* path = std::getenv("DBU_FUZZ_LOG"); path && *path) {
        if (std::FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "*** %s\n*** input (%zu bytes): %.*s\n", what.c_str(), input.size(),
                         static_cast<int>(input.size()), input.data());
            std::fclose(log);
        }
    }
    std::abort();
}

inline void Require(bool holds, const std::string& what) {
    if (!holds) Finding(what);
}

// A folder of this process under $TMPDIR, emptied at exit. Folders of ended processes go
// (libFuzzer's forked jobs end without atexit). The prefix differs from the T-SQL target's.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        const std::filesystem::path parent = base && *base ? base : "/tmp";
        constexpr std::string_view kPrefix = "dbu-fuzzer-";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(parent, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kPrefix, 0) == 0 && !std::filesystem::exists("/proc/" + name.substr(kPrefix.size())))
                std::filesystem::remove_all(entry.path(), ignored);
        }
        std::filesystem::path own = parent / (std::string(kPrefix) + std::to_string(getpid()));
        std::filesystem::remove_all(own, ignored);
        std::filesystem::create_directories(own);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(ScratchFolder(), error);
        });
        return own;
    }();
    return folder;
}

// Writes the bytes whole, readable and writable by the owner only.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) Finding("the harness cannot write " + path.string());
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A data-source configuration in $XDG_CONFIG_HOME of the scratch folder, for the code that
// asks the process's registry; before its first request.
inline void InstallDataSourceConfiguration(std::string_view xml) {
    const std::filesystem::path home = ScratchFolder() / "config";
    WriteFile(home / "Orvane" / "DataSources.xml", xml);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

// The program's error types, as its callers catch and report them; the message goes to
// check. Anything else that escapes is a finding.
inline void ExpectOnlyProgramErrors(const std::function<void()>& step,
                                    const std::function<void(const std::string&)>& check = {}) {
    std::string message;
    try {
        step();
        return;
    } catch (apputil::Exception* error) {
        message = error->GetMessage().str();
        error->Delete();
    } catch (CTextException* error) {
        message = error->GetMessage().str();
        error->Delete();
    } catch (CException* error) {
        error->Delete();
    } catch (const _com_error& error) {
        message = error.Description().str();
    } catch (const std::exception& error) {
        Finding(std::string("an exception that is not the program's error: ") + error.what());
    } catch (...) {
        Finding("an exception of an unknown type");
    }
    if (check) check(message);
}

}  // namespace fuzzsupport

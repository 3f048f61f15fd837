#include "tools/schemagen/SchemaGenTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/schemagen/SchemaError.h"
#include "tools/schemagen/SchemaReader.h"
#include "tools/schemagen/ScriptWriter.h"

namespace dbu::schemagen {

namespace {

constexpr const char* kUsage = "usage: dbu-schemagen [--check] <description.xml> <resources folder>\n";

bool ReadWhole(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int RunSchemaGen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional;
    bool check = false;
    for (const std::string& arg : args) {
        if (arg == "--check")
            check = true;
        else
            positional.push_back(arg);
    }
    if (positional.size() != 2) {
        err << kUsage;
        return kExitUsage;
    }
    const std::filesystem::path folder = positional[1];
    std::vector<std::pair<std::string, std::string>> files;
    try {
        files = GeneratedFiles(ReadSchemaFile(positional[0]));
    } catch (const SchemaError& e) {
        err << "dbu-schemagen: " << e.what() << "\n";
        return kExitFailed;
    }
    int status = kExitOk;
    for (const auto& [name, text] : files) {
        const std::filesystem::path path = folder / name;
        if (check) {
            std::string present;
            if (!ReadWhole(path, present) || present != text) {
                out << path.string() << " differs from the description\n";
                status = kExitFailed;
            }
            continue;
        }
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            err << "dbu-schemagen: cannot write " << path.string() << "\n";
            return kExitFailed;
        }
        out << "wrote " << path.string() << "\n";
    }
    return status;
}

}  // namespace dbu::schemagen

#include "platform/win32/Resources.h"

#include "platform/win32/ResourceTable.h"

// The empty table of a program that compiles in no resources.
extern "C" __attribute__((weak)) const dbu::ResourceEntry* dbu_resource_table() {
    static const dbu::ResourceEntry empty[] = {{nullptr, 0, nullptr, nullptr}};
    return empty;
}

namespace dbu {

std::optional<std::string_view> FindResourceBytes(std::string_view type, int id) {
    for (const ResourceEntry* entry = dbu_resource_table(); entry->type != nullptr; ++entry) {
        if (entry->id == id && type == entry->type) {
            return std::string_view(reinterpret_cast<const char*>(entry->begin),
                                    static_cast<std::size_t>(entry->end - entry->begin));
        }
    }
    return std::nullopt;
}

}  // namespace dbu

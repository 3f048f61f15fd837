#include "platform/ui/Icon.h"

#include "platform/win32/Resources.h"

HICON AfxLoadIconResource(unsigned id) {
    std::optional<std::string_view> bytes = dbu::FindResourceBytes("ICON", static_cast<int>(id));
    if (!bytes) return nullptr;
    return std::make_shared<const dbu::ui::IconImage>(dbu::ui::IconImage{static_cast<int>(id), *bytes});
}

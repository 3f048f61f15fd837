#pragma once

#include <memory>
#include <string_view>

namespace dbu::ui {

// An icon of the program's resources: its id and its image bytes (PNG).
struct IconImage {
    int id = 0;
    std::string_view bytes;
};

}  // namespace dbu::ui

// A loaded icon; null when there is none.
using HICON = std::shared_ptr<const dbu::ui::IconImage>;

// The icon resource of that id, or null when the program has none.
HICON AfxLoadIconResource(unsigned id);

#pragma once

#include <string>
#include <string_view>

// Texts the clipboard tests put on the clipboard, by name.
inline std::string ClipboardSample(std::string_view name) {
    if (name == "script") return "-- Script\r\nUSE [Ruriduzi]\r\nGO\r\nPRINT 'It''s\t\"quoted\" & $database'\r\n";
    if (name == "large") {
        // Larger than one piece of the transfer, so it goes in several.
        std::string text;
        for (int i = 0; text.size() < 1200 * 1024; ++i)
            text += "INSERT INTO T VALUES (" + std::to_string(i) + ")\r\nGO\r\n";
        return text;
    }
    return std::string();
}

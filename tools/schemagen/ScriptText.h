#pragma once

#include <string>

// Text rules of the scripts the generator writes: the batch splitter reads comments as
// plain text, so a comment must hold no quote and no separator word.
namespace dbu::schemagen {

inline constexpr const char* kLineEnd = "\r\n";

// Why text cannot stand in a script comment, or empty when it can.
std::string CommentFault(const std::string& text);

// True when the batch splitter would cut text: GO as a word of its own outside quotes.
bool HoldsSeparatorWord(const std::string& text);

// The text as comment lines of at most width characters, each ending in CR LF.
std::string CommentLines(const std::string& text, std::size_t width = 96);

}  // namespace dbu::schemagen

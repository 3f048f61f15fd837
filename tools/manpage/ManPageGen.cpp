// dbu-manpage PAGE TEMPLATE OUTPUT VERSION BUILD
//
// Writes a manual page from its roff template, filling in what the program's own tables say
// (dbu-upgrader-config, with one command, has no table: its page takes @VERSION@ alone):
//   @SYNOPSIS@        (a line of its own) the forms the program is called in
//   @KEY Name@        (dbupgrader) the key's heading and its --help text; prose may follow
//   @COMMAND name@    (dbu-localserver) the command's heading and arguments; prose follows
//   @VERSION@, @BUILD@ anywhere in a line
// Every key or command of the table must be placed exactly once, and no other: the page
// cannot drift from --help.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLineHelpTable.h"
#include "tools/localserver/CommandTable.h"

namespace {

// Text for a roff line: backslashes and minus signs literal, no control word at its start.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// One word of a dbupgrader synopsis: the key bold, its value's placeholder italic.
std::string UpgraderWord(std::string word) {
    if (word == "|") return word;
    std::string open, close;
    if (word.starts_with('[')) open = "[", word.erase(0, 1);
    if (word.ends_with(']')) close = "]", word.pop_back();
    const std::size_t colon = word.find(':');
    std::string out = "\\fB" + Roff(word.substr(0, colon == std::string::npos ? word.size() : colon + 1)) + "\\fR";
    if (colon != std::string::npos && colon + 1 < word.size()) out += "\\fI" + Roff(word.substr(colon + 1)) + "\\fR";
    // \% before the word keeps it whole: inside a word it would mark a place to break it.
    return "\\%" + open + out + close;
}

// One argument of a dbu-localserver command: options bold, placeholders italic.
std::string ToolWord(std::string word) {
    std::string open, close;
    if (word.starts_with('[')) open = "[", word.erase(0, 1);
    if (word.ends_with(']')) close = "]", word.pop_back();
    const bool option = word.starts_with('-');
    return "\\%" + open + (option ? "\\fB" : "\\fI") + Roff(word) + "\\fR" + close;
}

std::string Join(const std::vector<std::string>& words, std::string (*format)(std::string)) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + format(word);
    return out;
}

std::string UpgraderSynopsis() {
    std::string out;
    for (const dbu::help::SynopsisForm& form : dbu::help::kSynopsis) {
        std::vector<std::string> words = Words(form.lines[0]);
        if (form.lines[1] != nullptr)
            for (const std::string& word : Words(form.lines[1])) words.push_back(word);
        out += ".SY " + words.front() + "\n";
        words.erase(words.begin());
        out += Join(words, UpgraderWord) + "\n";
        if (form.note != nullptr) out += Roff(form.note) + "\n";
        out += ".YS\n";
    }
    return out;
}

std::string ToolSynopsis() {
    std::string out;
    for (const dbu::localserver::CommandUsage& command : dbu::localserver::kCommandUsages)
        out += ".SY dbu\\-localserver\n\\fB" + Roff(command.name) + "\\fR " + Join(Words(command.arguments), ToolWord) +
               "\n.YS\n";
    out += ".SY dbu\\-localserver\n\\fB\\-\\-help\\fR | \\fB\\-h\\fR | \\fBhelp\\fR\n.YS\n";
    return out;
}

// A table's text as a sentence; file names in it are never hyphenated.
std::string Sentence(const std::string& text) {
    std::string out;
    for (const std::string& word : Words(text)) {
        const bool fileName = word.find_first_of("./") != std::string::npos && !word.ends_with('.');
        out += std::string(out.empty() ? "" : " ") + (fileName ? "\\%" : "") + Roff(word);
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

std::string KeyHeading(const dbu::help::HelpKey& key) {
    if (key.shown[0] == '-') {
        // Information keys are shown as they are typed: "--help, -h, /?".
        std::string out;
        std::istringstream in(key.shown);
        for (std::string name; std::getline(in, name, ',');) {
            while (name.starts_with(' ')) name.erase(0, 1);
            out += (out.empty() ? "" : ", ") + ("\\fB" + Roff(name) + "\\fR");
        }
        return out;
    }
    return UpgraderWord(key.value != nullptr ? std::string("/") + key.shown + ":" + key.value
                                             : std::string("/") + key.shown);
}

struct Fill {
    std::map<std::string, std::string> entries;  // what a directive's name becomes
    std::string directive;                       // "KEY" or "COMMAND"
    std::string synopsis;
};

Fill UpgraderFill() {
    Fill fill{{}, "KEY", UpgraderSynopsis()};
    for (const dbu::help::HelpKey& key : dbu::help::kKeys)
        fill.entries[key.names[0]] =
            ".TP\n" + KeyHeading(key) + "\n" + Sentence(key.pageText != nullptr ? key.pageText : key.text) + "\n";
    return fill;
}

Fill ToolFill() {
    Fill fill{{}, "COMMAND", ToolSynopsis()};
    for (const dbu::localserver::CommandUsage& command : dbu::localserver::kCommandUsages) {
        // The usage's notes are its shorthand for what the page's prose says.
        fill.entries[command.name] =
            ".TP\n\\fB" + Roff(command.name) + "\\fR " + Join(Words(command.arguments), ToolWord) + "\n";
    }
    return fill;
}

void ReplaceAll(std::string& line, const std::string& from, const std::string& to) {
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
        line.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "Usage: dbu-manpage dbupgrader|dbu-localserver TEMPLATE OUTPUT VERSION BUILD\n";
        return 2;
    }
    const std::string page = argv[1];
    if (page != "dbupgrader" && page != "dbu-localserver" && page != "dbu-upgrader-config") {
        std::cerr << "dbu-manpage: no page '" << page << "'.\n";
        return 2;
    }
    const Fill fill = page == "dbupgrader" ? UpgraderFill() : page == "dbu-localserver" ? ToolFill() : Fill{{}, "", ""};
    std::ifstream in(argv[2]);
    if (!in) {
        std::cerr << "dbu-manpage: cannot read " << argv[2] << "\n";
        return 1;
    }
    const std::string opening = "@" + fill.directive + " ";
    std::map<std::string, int> placed;
    std::string out;
    int lineNumber = 0;
    bool failed = false;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (line == "@SYNOPSIS@" && !fill.synopsis.empty()) {
            out += fill.synopsis;
            continue;
        }
        if (!fill.directive.empty() && line.starts_with(opening) && line.ends_with("@")) {
            const std::string name = line.substr(opening.size(), line.size() - opening.size() - 1);
            const auto entry = fill.entries.find(name);
            if (entry == fill.entries.end()) {
                std::cerr << argv[2] << ":" << lineNumber << ": '" << name << "' is not in the program's table.\n";
                failed = true;
                continue;
            }
            ++placed[name];
            out += entry->second;
            continue;
        }
        ReplaceAll(line, "@VERSION@", argv[4]);
        ReplaceAll(line, "@BUILD@", argv[5]);
        out += line + "\n";
    }
    for (const auto& [name, entry] : fill.entries) {
        if (placed[name] == 1) continue;
        std::cerr << argv[2] << ": '" << name << "' is placed " << placed[name] << " times; it must be placed once.\n";
        failed = true;
    }
    if (failed) return 1;
    // Written beside the output and renamed over it: a failed run leaves no half page.
    const std::filesystem::path output = argv[3], partial = output.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << out;
        if (!file.flush()) {
            std::cerr << "dbu-manpage: cannot write " << partial << "\n";
            return 1;
        }
    }
    std::filesystem::rename(partial, output);
    return 0;
}

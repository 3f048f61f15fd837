#pragma once

#include <string>
#include <vector>

namespace dbu {

struct FoundFile {
    std::string name;
    bool isDirectory = false;  // a link, to a folder or not, is not a directory
};

// One search of one folder, acquired and released in one operation. The pattern path is
// the folder and a name pattern ('*' and '?') joined by JoinPath, e.g. ".../DataServer/*".
// The folder is opened without following a link in its place, entries are classed without
// following links, and files are deleted relative to the opened folder, so a link swapped
// in anywhere can neither be searched through nor make a deletion land outside.
class FileSearch {
public:
    explicit FileSearch(const std::string& patternPath);
    // A search of folder/subfolders[0]/.../subfolders[n-1] for the pattern, each subfolder
    // opened inside the one before it without following a link, so that a link anywhere on
    // the way leaves the search closed.
    FileSearch(const std::string& folder, const std::vector<std::string>& subfolders, const std::string& pattern);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // False when the folder could not be opened (missing, not a folder, a link).
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFolder() const { return m_strFolder; }

    // The matching entries, "." and ".." included, in the order the folder lists them.
    bool FindNext(FoundFile& entry);

    // Deletes a file (or link) of the searched folder by name; never a directory, never a
    // name with a '/' in it.
    bool DeleteFile(const std::string& name) const;

private:
    int m_fd = -1;
    std::string m_strFolder;
    std::vector<FoundFile> m_entries;
    std::size_t m_nNext = 0;
};

}  // namespace dbu

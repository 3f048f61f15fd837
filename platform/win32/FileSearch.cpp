#include "platform/win32/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Path.h"

namespace dbu {

namespace {

// Lists fd's folder through a duplicate, so that closedir leaves fd open.
std::vector<FoundFile> ListMatching(int fd, const std::string& pattern) {
    std::vector<FoundFile> entries;
    int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return entries;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return entries;
    }
    while (dirent* item = ::readdir(dir)) {
        if (::fnmatch(pattern.c_str(), item->d_name, 0) != 0) continue;
        struct stat st {};
        if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        entries.push_back({item->d_name, S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
    return entries;
}

}  // namespace

FileSearch::FileSearch(const std::string& patternPath) {
    std::size_t slash = patternPath.rfind('/');
    std::string pattern = slash == std::string::npos ? patternPath : patternPath.substr(slash + 1);
    m_strFolder = slash == std::string::npos ? "." : (slash == 0 ? "/" : patternPath.substr(0, slash));
    if (pattern.empty()) return;
    m_fd = ::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd >= 0) m_entries = ListMatching(m_fd, pattern);
}

FileSearch::FileSearch(const std::string& folder, const std::vector<std::string>& subfolders,
                       const std::string& pattern) {
    m_strFolder = folder;
    if (pattern.empty() || pattern.find('/') != std::string::npos) return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : subfolders) {
        if (fd < 0) return;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            ::close(fd);
            return;
        }
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        m_strFolder = JoinPath(m_strFolder, name);
    }
    m_fd = fd;
    if (m_fd >= 0) m_entries = ListMatching(m_fd, pattern);
}

FileSearch::~FileSearch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileSearch::FindNext(FoundFile& entry) {
    if (m_nNext >= m_entries.size()) return false;
    entry = m_entries[m_nNext++];
    return true;
}

bool FileSearch::DeleteFile(const std::string& name) const {
    if (m_fd < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    struct stat st {};
    if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

}  // namespace dbu

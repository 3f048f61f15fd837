#pragma once

#include <string>

namespace dbu {

// Owns one file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Reads everything from fd into text; false (errno set) on a read error.
bool ReadAll(int fd, std::string& text);

// A file opened for reading only when it is a regular file. The open never blocks (a FIFO
// or a device is refused before anything is read from it).
struct RegularFile {
    UniqueFd fd;
    long long size = 0;
    int error = 0;            // errno of a failed open or stat; 0 otherwise
    bool notRegular = false;  // it exists but is not a regular file

    bool IsOpen() const { return fd.IsValid(); }
    // Why it is not open, as text.
    std::string Reason() const;
};
RegularFile OpenRegularFile(const char* path);

}  // namespace dbu

#pragma once

#include <atomic>

namespace sqlstore::local::tds {

// The server's end, as every connection waits for it: a flag, and a descriptor that turns
// readable once it is set, so a wait on the network wakes at once.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Stop();
    bool Stopped() const { return m_stopped.load(); }
    int Descriptor() const { return m_fd; }

private:
    std::atomic<bool> m_stopped{false};
    int m_fd;
};

}  // namespace sqlstore::local::tds

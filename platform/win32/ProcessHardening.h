#pragma once

namespace dbu {

// Keeps the process's memory, and the passwords in it, out of core dumps and away from
// other processes of the same user: the process is made not dumpable (no core file, no
// ptrace attach, /proc/PID/mem and friends closed) and its core size limit, soft and hard,
// is set to zero, which the programs it starts inherit. Called first thing in main by every
// program that reads a password. False when either step was refused.
bool DisableCoreDumps() noexcept;

}  // namespace dbu

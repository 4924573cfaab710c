// The process list from the process file system (/proc/<pid>/stat, cmdline, cwd).
#pragma once

#include <memory>
#include <string>

#include "core/os/processes.h"

namespace vl::os {

// `root` is the process file system's mount point; tests may point it elsewhere.
std::shared_ptr<ProcessSource> make_proc_processes(std::string root = "/proc");

// What read_proc_process reads: everything, all but the owner (one look-up less per process
// for a reader that never asks whose it is), or only the status file (the parent, the short
// name and the terminal: no owner and no first argument).
enum class ProcessFields { All, NoOwner, Status };

// One process of the process file system under `root`; none when it is gone.
std::optional<RawProcess> read_proc_process(const std::string& root, std::uint32_t pid,
                                            ProcessFields fields = ProcessFields::All);
// The whole command line of a process, its arguments joined by blanks; none when hidden or
// gone (or empty, as for kernel threads).
std::optional<std::string> read_proc_command_line(const std::string& root, std::uint32_t pid);
// The program file of a process (the target of /proc/<pid>/exe); none when hidden or gone.
std::optional<std::string> read_proc_exe(const std::string& root, std::uint32_t pid);

// The device name of a stat tty_nr value: "pts/N" for pseudo-terminals, "ttyN" for virtual
// consoles, "ttySN" for serial lines; none for 0 and for devices of other kinds.
std::optional<std::string> tty_name_from_device(long long tty_nr);

}  // namespace vl::os

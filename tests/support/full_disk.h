// A disk that takes no more bytes, for the whole test process, while the guard lives.
//
// The tests run as root, which ignores file modes, so a read-only folder would still be
// written. The file-size limit (RLIMIT_FSIZE) holds for root too: with a soft limit of 0,
// files can still be made, renamed and removed, but every write of a byte into one fails
// with EFBIG, as a write to a full disk fails with ENOSPC. SIGXFSZ, which the kernel sends
// with that error, is ignored meanwhile (its default ends the process). Pipes and terminals
// are not files, so the test's own output still gets through.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace vl::test {

class FullDisk {
 public:
  FullDisk() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &old_action_);
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit none = old_limit_;
    none.rlim_cur = 0;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_limit_{};
  struct sigaction old_action_ {};
};

}  // namespace vl::test

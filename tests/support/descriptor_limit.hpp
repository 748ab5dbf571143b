// Running out of file descriptors on purpose, for tests of what the loaders say then.
#pragma once

#include <sys/resource.h>

namespace tandro_test {

// While alive, the process can open no further descriptor: the soft RLIMIT_NOFILE sits at the
// lowest free number, so the next open fails with EMFILE. The limit comes back when it ends.
// Not for tests that run threads of their own meanwhile.
class NoDescriptorLeft {
public:
    NoDescriptorLeft();
    ~NoDescriptorLeft();
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

    // False when the limit could not be lowered; the test has nothing to test then.
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

} // namespace tandro_test

// One run at a time: an exclusive lock (flock) on a file, held while the
// object lives and released by the kernel when the process ends, so that a
// crash leaves no stale lock.
#pragma once

#include <string>

class TRunLock
{
public:
    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock &) = delete;
    TRunLock &operator=(const TRunLock &) = delete;

    enum TResult { Acquired, HeldElsewhere };
    // Creates the file when missing and takes the lock without waiting.
    // A file that cannot be opened raises std::runtime_error naming it.
    TResult Acquire(const std::string &fileName);

private:
    int m_fd = -1;
};

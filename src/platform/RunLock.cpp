/*
 * Takes a non-blocking exclusive flock on a lock file and keeps its descriptor in m_fd until the
 * destructor closes it, which drops the lock.
 */
#include "RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

TRunLock::~TRunLock()
{
    if (m_fd != -1)
        ::close(m_fd);
}

TRunLock::TResult TRunLock::Acquire(const std::string &fileName)
{
    // A second call on a lock already held succeeds without opening the file again.
    if (m_fd != -1)
        return Acquired;
    // A symbolic link planted under the lock's name is not followed: the run
    // creates or opens no file but its own.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd == -1 && errno == ELOOP)
        throw std::runtime_error("The lock file " + fileName + " is a symbolic link; the run does not follow it");
    if (fd == -1)
        throw std::runtime_error("Cannot open the lock file " + fileName + ": " + std::strerror(errno));
    int rc;
    // flock is retried when a signal interrupts it.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc == -1 && errno == EINTR);
    if (rc == -1) {
        // errno is saved first, since close may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return HeldElsewhere;
        throw std::runtime_error("Cannot lock " + fileName + ": " + std::strerror(error));
    }
    m_fd = fd;
    return Acquired;
}

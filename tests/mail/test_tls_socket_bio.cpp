// The byte path under OpenSSL: a socket whose peer has gone fails a write
// with an error instead of ending the process with SIGPIPE; a write or read
// that would block asks for a retry; the peer's close reads as the end.
#include "MtTLSSocketBio.h"

#include <openssl/bio.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SocketPair
{
    int ours = -1, theirs = -1;
    SocketPair()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            ours = pair[0];
            theirs = pair[1];
        }
    }
    ~SocketPair()
    {
        for (const int descriptor : {ours, theirs})
            if (descriptor != -1)
                ::close(descriptor);
    }
    void CloseTheirs()
    {
        ::close(theirs);
        theirs = -1;
    }
};

struct FreeBio
{
    void operator()(bio_st *bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<bio_st, FreeBio>;

TEST(TlsSocketBio, AWriteToAPeerThatHasGoneFailsWithoutASignal)
{
    SocketPair sockets;
    ASSERT_NE(sockets.ours, -1);
    sockets.CloseTheirs();
    const Bio bio(NewSocketBio(sockets.ours));
    ASSERT_NE(bio, nullptr);
    errno = 0;
    EXPECT_EQ(BIO_write(bio.get(), "QUIT\r\n", 6), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(BIO_should_retry(bio.get()));
    char byte;
    EXPECT_EQ(BIO_read(bio.get(), &byte, 1), 0); // the peer's close
    EXPECT_FALSE(BIO_should_retry(bio.get()));
}

TEST(TlsSocketBio, WhatWouldBlockAsksForARetry)
{
    SocketPair sockets;
    ASSERT_NE(sockets.ours, -1);
    ASSERT_NE(::fcntl(sockets.ours, F_SETFL, O_NONBLOCK), -1);
    const Bio bio(NewSocketBio(sockets.ours));
    char byte;
    EXPECT_EQ(BIO_read(bio.get(), &byte, 1), -1);
    EXPECT_TRUE(BIO_should_read(bio.get()) && BIO_should_retry(bio.get()));
    const std::string chunk(65536, 'x');
    int written = 0;
    while (written < 64 * 1024 * 1024 && BIO_write(bio.get(), chunk.data(), static_cast<int>(chunk.size())) > 0)
        written += static_cast<int>(chunk.size());
    EXPECT_TRUE(BIO_should_write(bio.get()) && BIO_should_retry(bio.get()));
    EXPECT_EQ(::write(sockets.theirs, "ok", 2), 2);
    char two[2];
    EXPECT_EQ(BIO_read(bio.get(), two, 2), 2);
    EXPECT_FALSE(BIO_should_retry(bio.get()));
    // Freeing the BIO leaves the socket open.
}

} // namespace

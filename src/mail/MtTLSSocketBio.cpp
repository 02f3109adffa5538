/*
 * Gives OpenSSL a custom BIO type whose write and read go straight to send() and recv() on a
 * socket number stored in the BIO's data pointer. The BIO_METHOD is built once, on first use, by a
 * function-local static and freed when the process ends. Errors that only mean "try again" set
 * OpenSSL's retry flags, so SSL_read and SSL_write report that they want to read or write rather
 * than fail.
 */
#include "MtTLSSocketBio.h"

#include <openssl/bio.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/socket.h>

namespace {

int SocketOf(BIO *bio)
{
    // The socket number travels through the void pointer as an integer, converted both ways
    // through intptr_t.
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool WouldBlock(int error)
{
    // EINTR counts as "try again", so an interrupted call is repeated by the caller rather than
    // ending the connection.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int BioWrite(BIO *bio, const char *data, int size)
{
    // Clears retry flags left by an earlier call, so a success or a hard error is not mistaken for
    // "try again".
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && WouldBlock(errno))
        BIO_set_retry_write(bio);
    // The raw result is passed on: negative on error, and 0 from recv when the peer has closed.
    return static_cast<int>(n);
}

int BioRead(BIO *bio, char *data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(SocketOf(bio), data, static_cast<size_t>(size), 0);
    if (n < 0 && WouldBlock(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long BioControl(BIO *, int command, long, void *)
{
    // Only flush succeeds, since send() keeps no buffer of its own; every other control request
    // answers 0.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

struct FreeMethod
{
    void operator()(BIO_METHOD *method) const { BIO_meth_free(method); }
};

// Made once for the process, freed at its end.
const BIO_METHOD *SocketMethod()
{
    static const std::unique_ptr<BIO_METHOD, FreeMethod> method = [] {
        std::unique_ptr<BIO_METHOD, FreeMethod> made(
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "mail socket"));
        if (made) {
            BIO_meth_set_write(made.get(), BioWrite);
            BIO_meth_set_read(made.get(), BioRead);
            BIO_meth_set_ctrl(made.get(), BioControl);
        }
        return made;
    }();
    return method.get();
}

} // namespace

bio_st *NewSocketBio(int socket)
{
    const BIO_METHOD *method = SocketMethod();
    BIO *bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr)
        return nullptr;
    BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(socket)));
    // With no create callback, the BIO must be marked initialised here, or OpenSSL will not let it
    // read or write.
    BIO_set_init(bio, 1);
    return bio;
}

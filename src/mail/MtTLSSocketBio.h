// The byte path under OpenSSL for the transport's sockets: a BIO that sends
// with MSG_NOSIGNAL and receives with recv(). OpenSSL's own socket BIO writes
// with write(), which raises SIGPIPE when the peer has gone; every send of the
// transport must fail with an error instead.
#pragma once

struct bio_st;

// A new BIO over `socket` (the socket stays its owner's; freeing the BIO does
// not close it). A send or receive that would block asks OpenSSL to retry;
// nullptr when OpenSSL cannot make one.
bio_st *NewSocketBio(int socket);

// The SMTP sessions of a fast pass. Each session works on a thread of its
// own, beside the main thread, which keeps all database work (the queue's
// rows, the claims, the marks) and every window. Threads rather than one
// thread over non-blocking sockets: each session runs the transport's
// blocking dialogue as it is, with its time limits and TLS, unchanged.
//
// Mails go to the sessions through a bounded queue and come back through
// another, so memory stays flat however long the queue of the database is.
// A session carries up to `mailspersession` mails (RSET between them,
// pipelined when the server allows: a mail's commands in one group, sent
// with the end of the mail before it when one waits), then ends with QUIT
// and a new one is opened for the next mail. A 421, a broken connection or a time-out fails
// the mail in flight and ends the session; the next mail opens a new one.
#pragma once

#include "uBoundedQueue.h"
#include "uMailSettings.h"
#include "uQueuedMail.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What became of a mail: sent (the server's 250 to its end came), or why not.
struct TDeliveryResult
{
    int id = 0;
    bool sent = false;
    std::string error;
    std::string sender, recipients; // as the mail went, to be marked with
};

class TDeliveryWorkers
{
public:
    // Starts one thread a session of the settings.
    explicit TDeliveryWorkers(const TMailSettings &settings);
    // Ends the sessions once their mails are done and joins the threads.
    ~TDeliveryWorkers();
    TDeliveryWorkers(const TDeliveryWorkers &) = delete;
    TDeliveryWorkers &operator=(const TDeliveryWorkers &) = delete;

    // The most mails given and not yet taken back with Finished: two a
    // session (the one it sends, and the next, whose commands go with the
    // first one's end), so that a run that dies leaves at most that many
    // mails sent and not marked.
    int Capacity() const { return m_capacity; }
    // Gives a mail to the sessions. The caller keeps fewer than Capacity()
    // in flight, so this never waits long.
    void Send(TQueuedMail mail);
    // The next mail a session is done with; none within `limit`.
    std::optional<TDeliveryResult> Finished(std::chrono::milliseconds limit);

private:
    void Work();

    const TMailSettings m_settings;
    const int m_capacity;
    TBoundedQueue<TQueuedMail> m_mails;
    TBoundedQueue<TDeliveryResult> m_finished;
    std::vector<std::thread> m_threads;
};

// The claim of one waiting mail: a transaction of the run's own in which the
// mail's row is held from before the mail is sent until its mark is
// committed. Another run, in another folder or on another machine, that
// reaches the row meanwhile skips it instead of sending the mail too; a run
// that dies holds nothing, since the server rolls the transaction back when
// its connection ends. Several claims may be held at once, each with its own
// transaction, while their mails are in flight.
#pragma once

#include "SimpleQuery.h"
#include "SqlTransaction.h"

#include <string>

struct TJournalEntry;

class TMailClaim
{
public:
    // Starts the transaction and claims the row of MAILMESSAGES with this
    // MM_ID while its MM_ISSENT is 0, without waiting for a lock.
    explicit TMailClaim(int id);
    TMailClaim(const TMailClaim &) = delete;
    TMailClaim &operator=(const TMailClaim &) = delete;

    // Held: the mail is this run's to send. NoRow: no such waiting row (sent
    // and marked meanwhile). Taken: another transaction holds it.
    TSimpleQuery::TClaim State() const { return m_state; }
    bool Held() const { return m_state == TSimpleQuery::clHeld; }
    // Marks the sent mail (MM_ISSENT 1 with its sender and recipient texts)
    // in the claim's transaction and commits, which ends the claim. Ending
    // without a mark rolls back: the row waits for the next run.
    void MarkSent(const TJournalEntry &mail);

private:
    TSqlTransaction m_transaction;
    TSimpleQuery::TClaim m_state;
};

// Frees the claim's statements at the end of a pass.
void ReleaseClaimStatements();

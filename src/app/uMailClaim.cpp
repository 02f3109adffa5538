#include "uMailClaim.h"

#include "DBInit.h"
#include "uMailJournal.h"

namespace {

const char *const kClaimStatement = "ClaimMailMessages";
const char *const kMarkStatement = "ClearMailMessages";

// Marks one sent mail; lines separated by single CR characters.
const char *const kClearMailMessagesText = "UPDATE MAILMESSAGES\rSET MM_ISSENT = 1, \rMM_SENDER = :MM_SENDER , "
                                           "MM_RECIVERS = :MM_RECIVERS \rWHERE MM_ID = :MM_ID";

} // namespace

TMailClaim::TMailClaim(int id)
    : m_transaction(*DBManager->Database()->GetConnection()),
      m_state(DBManager->Query(kClaimStatement)->ClaimRow("MAILMESSAGES", "MM_ID", id, "MM_ISSENT", 0))
{
    // The claim's row is read; its result has nothing more to give. The
    // transaction stays open, holding the row, while others are in use.
    DBManager->Query(kClaimStatement)->Close();
    m_transaction.Suspend();
}

void TMailClaim::MarkSent(const TJournalEntry &mail)
{
    m_transaction.Resume();
    TSimpleQuery *update = DBManager->Query(kMarkStatement);
    update->Clear();
    update->ParamByName("MM_ID").SetAsInteger(mail.id);
    update->ParamByName("MM_SENDER").SetAsString(mail.sender);
    update->ParamByName("MM_RECIVERS").SetAsString(mail.recipients);
    update->Execute(kClearMailMessagesText, false);
    m_transaction.Commit();
}

void ReleaseClaimStatements()
{
    DBManager->Query(kMarkStatement)->Release();
    DBManager->Query(kClaimStatement)->Release();
}

#include "uMailClaim.h"

#include "DBInit.h"

namespace {

const char *const kStatementName = "ClaimMailMessages";

} // namespace

TMailClaim::TMailClaim(int id)
    : m_transaction(*DBManager->Database()->GetConnection()),
      m_state(DBManager->Query(kStatementName)->ClaimRow("MAILMESSAGES", "MM_ID", id, "MM_ISSENT", 0))
{
    // The claim's row is read; its result has nothing more to give.
    DBManager->Query(kStatementName)->Close();
}

void ReleaseClaimStatement()
{
    DBManager->Query(kStatementName)->Release();
}

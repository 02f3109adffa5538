#include "uMailManager.h"

#include "uMailSender.h"

void TMailManager::SendMails(TMailSender *sender)
{
    if (!sender)
        return;
}

// The mail composer and sender: turns one queued mail into an e-mail and
// hands it to the SMTP server. Made once per run from the stored settings.
#pragma once

class TMailSender
{
public:
    TMailSender() = default;
    TMailSender(const TMailSender &) = delete;
    TMailSender &operator=(const TMailSender &) = delete;
};

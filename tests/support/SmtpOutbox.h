// A real SMTP server for tests: the project's outbox server (aiosmtpd, from
// scripts/smtp-outbox.py) on a free port of 127.0.0.1, keeping every mail
// it receives in a temporary folder; and Python's email package reading a
// kept mail back.
#pragma once

#include "TempDir.h"

#include <QProcess>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class SmtpOutbox
{
public:
    struct Mail
    {
        std::string raw; // the message as received, dots unstuffed
        std::string mailFrom;
        std::vector<std::string> rcptTos;
        bool overTls = false;      // the mail's text came over TLS
        std::string authMechanism; // how its session authenticated, empty for not at all
        bool authOverTls = false;  // and whether that was over TLS
    };

    // Starts the server with the script's options (such as "--refuse" and a
    // text, or "--starttls" with "--tls-cert" and "--tls-key") and waits (at
    // most 10 s) until it accepts connections.
    explicit SmtpOutbox(const QStringList &options = {});
    ~SmtpOutbox();
    SmtpOutbox(const SmtpOutbox &) = delete;
    SmtpOutbox &operator=(const SmtpOutbox &) = delete;

    // 0 when the server did not start; Error() then says why.
    int Port() const { return m_port; }
    const std::string &Error() const { return m_error; }
    // Every mail received so far, in the order of arrival.
    std::vector<Mail> Mails() const;

private:
    TempDir m_folder;
    QProcess m_process;
    int m_port = 0;
    std::string m_error;
};

// A mail as Python's email package reads it: the decoded display names and
// addresses of From and To, the decoded Subject, the field names in order,
// the body bytes after the transfer encoding is undone, and the defects found.
struct ReadBackMail
{
    std::vector<std::pair<std::string, std::string>> from, to;
    std::string subject;
    std::vector<std::string> fields;
    std::string body;
    std::vector<std::string> defects;
    std::string error; // the reader's own failure, empty when it read the mail
};
ReadBackMail ReadMailWithPython(const std::string &raw);

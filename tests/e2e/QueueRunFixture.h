// What the whole-run tests share: a working directory whose settings file
// names the emptied test database, and mail settings that point a run at an
// outbox SMTP server.
#pragma once

#include "PellaxTables.h"
#include "SmtpOutbox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class QueueRunFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        TempDir::Write(m_dir.File("DvkPlxMail.ini"), m_tables.IniText());
    }

    // Stores the mail settings (setting 18001 of user 1) with the outbox's
    // port, replacing any stored before; fails when the outbox did not start.
    ::testing::AssertionResult SendThrough(const SmtpOutbox &outbox, const std::string &sender,
                                           const std::string &recivers)
    {
        if (outbox.Port() == 0)
            return ::testing::AssertionFailure() << "the outbox did not start: " << outbox.Error();
        m_tables.Run("delete from blobsettings");
        m_tables.AddSetting(1, 18001, MailSettingText(outbox.Port(), sender, recivers));
        return ::testing::AssertionSuccess();
    }

    // How many rows are marked sent.
    int Marked()
    {
        const std::vector<QueueRow> rows = m_tables.Rows();
        return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const QueueRow &r) { return r.isSent == 1; }));
    }

    // How often each subject arrived at the outbox (subjects of ASCII
    // letters and digits travel as they are).
    static std::map<std::string, int> SubjectCounts(const SmtpOutbox &outbox)
    {
        std::map<std::string, int> counts;
        for (const SmtpOutbox::Mail &mail : outbox.Mails()) {
            const size_t at = mail.raw.find("\nSubject: ");
            if (at == std::string::npos)
                continue;
            const size_t start = at + 10;
            ++counts[mail.raw.substr(start, mail.raw.find('\r', start) - start)];
        }
        return counts;
    }

    TempDir m_dir;
    PellaxTables m_tables{kBlobFormDatabase};
};

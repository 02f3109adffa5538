// What the whole-run tests share: a working directory whose settings file
// names the emptied test database, and mail settings that point a run at an
// outbox SMTP server.
#pragma once

#include "PellaxTables.h"
#include "SmtpOutbox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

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

    TempDir m_dir;
    PellaxTables m_tables{kBlobFormDatabase};
};

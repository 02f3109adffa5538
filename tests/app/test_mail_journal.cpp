// The journal of mails sent and not yet marked: what a later run reads back
// from the file, whatever an earlier run, a crash or a person left in it.
#include "TempDir.h"
#include "uMailJournal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::Throws;

const std::string kDatabase = "127.0.0.1/3050:/data/pellax.fdb";

class MailJournal : public ::testing::Test
{
protected:
    std::string File() const { return m_dir.File("DvkPlxMail.journal"); }
    std::vector<TJournalEntry> PendingAfter(const std::string &content)
    {
        TempDir::Write(File(), content);
        return TMailJournal(File(), kDatabase).Pending();
    }
    TempDir m_dir;
};

// Records of another run come back: each "sent" without a later "marked" of
// the same database and MM_ID waits; anything that is no record is ignored,
// a line cut short by a crash too.
TEST_F(MailJournal, ReadsWhatWaitsAndIgnoresWhatIsNoRecord)
{
    const std::string db = "\t" + kDatabase;
    const struct {
        const char *name;
        std::string content;
        std::vector<TJournalEntry> pending;
    } cases[] = {
        {"empty", "", {}},
        {"one_sent", "sent\t7" + db + "\ta@b.c\tx@y.z\n", {{7, "a@b.c", "x@y.z"}}},
        {"sent_then_marked", "sent\t7" + db + "\ta\tb\nmarked\t7" + db + "\n", {}},
        {"marked_of_another_id", "sent\t7" + db + "\ta\tb\nmarked\t8" + db + "\n", {{7, "a", "b"}}},
        {"another_database", "sent\t7\t127.0.0.1/3050:/other.fdb\ta\tb\n", {}},
        {"cut_short_by_a_crash", "sent\t7" + db + "\ta\tb\nsent\t8" + db + "\ta\t", {{7, "a", "b"}}},
        {"hand_written_noise", "# comment\n\nsent\tx" + db + "\ta\tb\nsent\t9" + db + "\n", {}},
        {"escaped_fields", "sent\t-3" + db + "\ta\\tb\\\\c\t\"Ив\\nан\" <i@v.bg>\\r\n", {{-3, "a\tb\\c", "\"Ив\nан\" <i@v.bg>\r"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PendingAfter(c.content), c.pending);
    }
}

// What one journal records another reads back, escapes and all; a mark
// clears the record, and with nothing left the file is empty.
TEST_F(MailJournal, RecordsRoundTripAndMarksClearThem)
{
    const TJournalEntry tricky{12, "a\tb@c.d", "\"Иван\\Петров\"\r\n <ivan@example.org>"};
    {
        TMailJournal journal(File(), kDatabase);
        journal.RecordSent(tricky);
        journal.RecordSent({13, "s", "r"});
        EXPECT_TRUE(journal.IsPending(12));
    }
    TMailJournal journal(File(), kDatabase);
    EXPECT_EQ(journal.Pending(), (std::vector<TJournalEntry>{tricky, {13, "s", "r"}}));
    journal.RecordMarked(12);
    EXPECT_FALSE(journal.IsPending(12));
    EXPECT_EQ(TMailJournal(File(), kDatabase).Pending(), (std::vector<TJournalEntry>{{13, "s", "r"}}));
    journal.RecordMarked(13);
    EXPECT_EQ(TempDir::Read(File()), "");
}

// The records of another database stay when this one's are cleared.
TEST_F(MailJournal, RecordsOfAnotherDatabaseStay)
{
    const std::string other = "sent\t5\t127.0.0.1/3050:/other.fdb\ta\tb\n";
    TempDir::Write(File(), other);
    TMailJournal journal(File(), kDatabase);
    journal.RecordSent({5, "s", "r"});
    journal.RecordMarked(5);
    EXPECT_EQ(TempDir::Read(File()), other);
    EXPECT_EQ(TMailJournal(File(), "127.0.0.1/3050:/other.fdb").Pending(), (std::vector<TJournalEntry>{{5, "a", "b"}}));
}

// A symbolic link in the journal's place is not followed, and a folder is no
// journal.
TEST_F(MailJournal, OnlyARegularFileIsAJournal)
{
    std::filesystem::create_symlink(m_dir.File("elsewhere"), File());
    EXPECT_THAT([&] { TMailJournal(File(), kDatabase); }, Throws<EMailJournalError>());
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("elsewhere")));
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    EXPECT_THAT([&] { TMailJournal(File(), kDatabase); }, Throws<EMailJournalError>());
}

} // namespace

/*
 * Checks the program's start-up: how ReadDBPath finds the connection settings in DvkPlxMail.ini of
 * the working directory, asks for what is missing through up to three prompts in order, and writes
 * the answers back. It also checks how RunMailSend ends in a single start-up box when the settings
 * cannot be used or written, or when another run holds the lock. Each test runs in its own
 * temporary folder, made current by the fixture. A ModalDriver scripts the prompts and boxes in
 * the order they appear, and its Unexpected list collects any window the script did not foresee.
 */
#include "DBInit.h"
#include "IniFile.h"
#include "MessDlgs.h"
#include "ModalDriver.h"
#include "TempDir.h"
#include "RunLock.h"
#include "uMailSendInit.h"
#include "uRunMode.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs a test in a fresh working directory, restoring the old one after.
class InWorkingDirectory : public ::testing::Test
{
protected:
    // The folder becomes the working directory because both ReadDBPath and RunMailSend look for
    // DvkPlxMail.ini there. The title is set because the boxes take it as their caption.
    void SetUp() override
    {
        m_previous = fs::current_path();
        // An empty path means the temporary folder could not be made. The ASSERT stops SetUp
        // before the working directory is changed to it.
        ASSERT_FALSE(m_temp.Path().empty());
        m_dir = m_temp.Path();
        fs::current_path(m_dir);
        SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
    }

    // All three helpers work on the same path, so a test can seed the file, run the code, and read
    // back the exact bytes it left.
    std::string IniPath() const { return (m_dir / "DvkPlxMail.ini").string(); }
    void WriteIni(const std::string &bytes) const { TempDir::Write(IniPath(), bytes); }
    std::string ReadIni() const { return TempDir::Read(IniPath()); }

    TempDir m_temp;
    fs::path m_dir;

private:
    fs::path m_previous;
};

using ReadDBPathTest = InWorkingDirectory;
using RunMailSendTest = InWorkingDirectory;

// Each prompt uses its text both as the caption and as the prompt, which NoFileAsksThreeTimes
// checks for the server.
const QString kServerPrompt = QStringLiteral("Път до FB сървъра");
const QString kPortPrompt = QStringLiteral("Порт на FB сървъра");
const QString kPathPrompt = QStringLiteral("Път до БД");

// With no file, the prompts come in the order server, port, path. The answers go into list in that
// order and are written to a new [DBPath] section.
TEST_F(ReadDBPathTest, NoFileAsksThreeTimesAndStoresTheAnswers)
{
    ModalDriver::PromptSeen server, port, path;
    ModalDriver driver({
        ModalDriver::InspectPrompt(server, ModalDriver::TypeAndPressEnter(QStringLiteral("сървър.local"))),
        ModalDriver::InspectPrompt(port, ModalDriver::TypeAndPressEnter(QStringLiteral("3050"))),
        ModalDriver::InspectPrompt(path, ModalDriver::TypeAndPressEnter(QStringLiteral("/data/пелакс.fdb"))),
    });
    std::vector<std::string> list;
    ReadDBPath(list);

    EXPECT_EQ(list, (std::vector<std::string>{"сървър.local", "3050", "/data/пелакс.fdb"}));
    // The Cyrillic parts of the answers are stored as the byte escapes shown, not as the UTF-8 the
    // prompts were typed in.
    EXPECT_EQ(ReadIni(), "[DBPath]\r\nServer=\xf1\xfa\xf0\xe2\xfa\xf0.local\r\nPort=3050\r\n"
                         "Path=/data/\xef\xe5\xeb\xe0\xea\xf1.fdb\r\n");
    EXPECT_EQ(server.caption, kServerPrompt);
    EXPECT_EQ(server.prompt, kServerPrompt);
    EXPECT_EQ(server.text, QString());
    // Each prompt opens on the answer before it, selected.
    EXPECT_EQ(port.caption, kPortPrompt);
    EXPECT_EQ(port.text, QStringLiteral("сървър.local"));
    EXPECT_TRUE(port.allSelected);
    EXPECT_EQ(path.caption, kPathPrompt);
    EXPECT_EQ(path.text, QStringLiteral("3050"));
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
}

// Answers are stored one at a time. After a cancel the server answer is already in the file, added
// after the keys already there and before [Keep]. The port and path the file already held fill the
// list, and nothing further is asked.
TEST_F(ReadDBPathTest, CancelAtThePortPromptLeavesOnlyTheServerWritten)
{
    WriteIni("[DBPath]\r\nPort=1\r\nPath=/old.fdb\r\n[Keep]\r\nA=1\r\n");
    ModalDriver driver({ModalDriver::TypeAndPressEnter(QStringLiteral("srv")), ModalDriver::ClickCancel()});
    std::vector<std::string> list;
    ReadDBPath(list);

    EXPECT_EQ(list, (std::vector<std::string>{"", "1", "/old.fdb"}));
    EXPECT_EQ(ReadIni(), "[DBPath]\r\nPort=1\r\nPath=/old.fdb\r\nServer=srv\r\n[Keep]\r\nA=1\r\n");
    EXPECT_EQ(driver.StepsLeft(), 0u);

    // The next run finds the server and asks nothing.
    ModalDriver none({});
    ReadDBPath(list);
    // The server is now found in the file, so the empty ModalDriver must see no window at all.
    EXPECT_EQ(list, (std::vector<std::string>{"srv", "1", "/old.fdb"}));
    EXPECT_TRUE(none.Unexpected().isEmpty());
}

// OK on an empty server still stores an empty Server= line. The next run sees it as missing and
// asks again, opening on an empty value rather than on the last answer.
TEST_F(ReadDBPathTest, OkOnAnEmptyServerAsksAgainFromAnEmptyValue)
{
    ModalDriver::PromptSeen again;
    ModalDriver driver({
        ModalDriver::TypeAndPressEnter(QString()),
        ModalDriver::TypeAndPressEnter(QStringLiteral("3050")),
        ModalDriver::TypeAndPressEnter(QStringLiteral("/db.fdb")),
        ModalDriver::InspectPrompt(again, ModalDriver::CloseWindow()),
    });
    std::vector<std::string> list;
    ReadDBPath(list);

    EXPECT_EQ(again.caption, kServerPrompt);
    EXPECT_EQ(again.text, QString());
    EXPECT_EQ(list, (std::vector<std::string>{"", "3050", "/db.fdb"}));
    EXPECT_EQ(ReadIni(), "[DBPath]\r\nServer=\r\nPort=3050\r\nPath=/db.fdb\r\n");
    EXPECT_EQ(driver.StepsLeft(), 0u);
}

// A file that has a server asks nothing, even though port and path are missing. ReadDBPath
// replaces the list's old content with three values, two of them empty.
TEST_F(ReadDBPathTest, ServerWithoutPortAsksNothing)
{
    WriteIni("[DBPath]\nServer=srv\n");
    ModalDriver none({});
    std::vector<std::string> list{"stale"};
    ReadDBPath(list);
    EXPECT_EQ(list, (std::vector<std::string>{"srv", "", ""}));
    EXPECT_TRUE(none.Unexpected().isEmpty());
}

// The file is looked up again on each call, so changing the working directory between calls
// switches files. The directory is changed back before the test ends.
TEST_F(ReadDBPathTest, UsesTheFileOfTheWorkingDirectory)
{
    WriteIni("[DBPath]\nServer=here\n");
    const fs::path other = m_dir / "other";
    fs::create_directory(other);
    std::ofstream(other / "DvkPlxMail.ini") << "[DBPath]\nServer=there\n";

    std::vector<std::string> list;
    ReadDBPath(list);
    EXPECT_EQ(list[0], "here");
    EXPECT_EQ(ConnectionSettingsFileName(), IniPath());

    fs::current_path(other);
    ReadDBPath(list);
    EXPECT_EQ(list[0], "there");
    fs::current_path(m_dir);
}

// A missing port reaches the integer conversion as an empty string and ends in the start-up box.
// Both globals stay null because the failure comes before the database or mail sender is set up.
TEST_F(RunMailSendTest, AServerWithoutAPortEndsInOneStartUpBox)
{
    WriteIni("[DBPath]\r\nServer=127.0.0.1\r\n");
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    RunMailSend();

    EXPECT_EQ(box.caption, QStringLiteral("Dorvik Pellax Mail Sender"));
    EXPECT_EQ(box.text, QStringLiteral("Грешка при началната иницлиялизация.\r'' is not a valid integer value"));
    EXPECT_EQ(box.buttons.size(), 1);
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    EXPECT_EQ(DBManager, nullptr); // the database was never touched
    EXPECT_EQ(GlobalMailSender, nullptr);
}

// The server prompt is answered, but the write fails. The box then carries the write error with
// the file's full path, instead of the prompts going on.
TEST_F(RunMailSendTest, ASettingsFileThatCannotBeWrittenEndsInOneStartUpBox)
{
    // A folder where the file should be: it reads as empty and cannot be written.
    fs::create_directory(IniPath());
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::TypeAndPressEnter(QStringLiteral("srv")), ModalDriver::ReadBoxAndOk(box)});
    RunMailSend();

    EXPECT_EQ(box.text.toStdString(), "Грешка при началната иницлиялизация.\rUnable to write to " + IniPath());
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    EXPECT_EQ(driver.StepsLeft(), 0u);
    EXPECT_EQ(DBManager, nullptr);
}

// Cancelling the first prompt stores nothing, so no file is created. The start-up then fails on
// the empty port.
TEST_F(RunMailSendTest, ACancelledFirstPromptEndsInTheConversionBox)
{
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::ClickCancel(), ModalDriver::ReadBoxAndOk(box)});
    RunMailSend();
    EXPECT_EQ(box.text, QStringLiteral("Грешка при началната иницлиялизация.\r'' is not a valid integer value"));
    EXPECT_FALSE(fs::exists(IniPath()));
}

// Another run holds the lock: one box, no prompt, nothing touched.
TEST_F(RunMailSendTest, AnotherRunHoldingTheLockGivesOneBoxAndTouchesNothing)
{
    // The lock is taken under the same file name RunMailSend uses. The run must stop at the lock,
    // before reading settings or touching the database, and record the other run in RunOutcome.
    TRunLock other;
    ASSERT_EQ(other.Acquire(RunLockFileName()), TRunLock::Acquired);
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    RunMailSend();
    EXPECT_EQ(box.text, QStringLiteral("Друго стартиране вече изпраща писмата.\rТова стартиране приключва, без да "
                                       "изпраща."));
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    EXPECT_FALSE(fs::exists(IniPath())); // no prompt was shown
    EXPECT_EQ(DBManager, nullptr);
    EXPECT_TRUE(RunOutcome.otherRunActive);
}

} // namespace

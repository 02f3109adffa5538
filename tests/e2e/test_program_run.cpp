// Runs the program as a user would: its own process, a working directory
// with the connection settings file, the local Firebird server.
#include "PellaxTables.h"
#include "ProgramRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::string Ini() const { return TempDir::Read(m_temp.File("DvkPlxMail.ini")); }

    TempDir m_temp;
    const fs::path m_dir = m_temp.Path();
};

TEST_F(ProgramRun, AReachableDatabaseWithNothingToDoShowsNoWindowAndEndsWithZero)
{
    PellaxTables tables(kBlobFormDatabase); // emptied: no settings, no mail
    const std::string ini = tables.IniText();
    TempDir::Write(m_temp.File("DvkPlxMail.ini"), ini);

    EXPECT_EQ(RunProgram(m_dir, {}), std::optional<int>(0));
    EXPECT_EQ(Ini(), ini); // nothing asked, nothing written
}

TEST_F(ProgramRun, AFailedStartUpWaitsInItsMessageBoxUntilSomebodyClosesIt)
{
    // A server without a port: the start-up box opens and the run waits.
    TempDir::Write(m_temp.File("DvkPlxMail.ini"), "[DBPath]\r\nServer=127.0.0.1\r\n");
    EXPECT_EQ(RunProgram(m_dir, {}, std::chrono::seconds(3)), std::nullopt);
}

} // namespace

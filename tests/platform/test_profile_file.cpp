/*
 * Checks the profile-file reader and writer against files made in a temporary directory.
 * GetPrivateProfileString returns a key's value from a named section, or the given default, and
 * WritePrivateProfileString changes or adds one line while keeping every other byte. Parameterized
 * tables drive both, and each case's name becomes its test name. TIniFile is checked for storing
 * Cyrillic in the system code page on disk while reading it back as UTF-8, and for throwing
 * EIniFileException when the file's folder is missing.
 */
#include "IniFile.h"
#include "ProfileFile.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ReadCase
{
    const char *name;
    std::string content;
    const char *section;
    const char *key;
    std::string expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ProfileRead, GivesTheProfileResult)
{
    const ReadCase &c = GetParam();
    TempDir dir;
    const std::string file = dir.File("DvkPlxMail.ini");
    TempDir::Write(file, c.content);
    // Every case reads with the default "dflt", so an expected "dflt" means the key was not found.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", file), c.expected);
}

// 3000 bytes, longer than the reader keeps: the LongValueCut case expects only its first 2047.
const std::string kLong(3000, 'v');

// The last argument turns each case's name into the test name, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"CrLf", "[DBPath]\r\nServer=srv\r\nPort=3050\r\n", "DBPath", "Port", "3050"},
        ReadCase{"Lf", "[DBPath]\nServer=srv\nPort=3050\n", "DBPath", "Server", "srv"},
        ReadCase{"LoneCr", "[DBPath]\rServer=srv\rPath=/db\r", "DBPath", "Path", "/db"},
        ReadCase{"NoFinalLineBreak", "[DBPath]\nServer=srv", "DBPath", "Server", "srv"},
        ReadCase{"NamesWithoutCase", "[dbpath]\nSERVER=srv\n", "DBPath", "Server", "srv"},
        ReadCase{"BlanksAround", "  [ DBPath ]  \n\t Server \t=  my host  \n", "DBPath", "Server", "my host"},
        ReadCase{"DoubleQuotes", "[DBPath]\nServer=\" srv \"\n", "DBPath", "Server", " srv "},
        ReadCase{"SingleQuotes", "[DBPath]\nServer='srv'\n", "DBPath", "Server", "srv"},
        ReadCase{"UnmatchedQuote", "[DBPath]\nServer=\"srv'\n", "DBPath", "Server", "\"srv'"},
        ReadCase{"EmptyValue", "[DBPath]\nServer=\n", "DBPath", "Server", ""},
        ReadCase{"ValueWithEquals", "[DBPath]\nPath=a=b\n", "DBPath", "Path", "a=b"},
        ReadCase{"NoSection", "Server=srv\n", "DBPath", "Server", "dflt"},
        ReadCase{"KeyInOtherSection", "[Other]\nServer=srv\n[DBPath]\nPort=1\n", "DBPath", "Server", "dflt"},
        ReadCase{"KeyWithoutEquals", "[DBPath]\nServer\n", "DBPath", "Server", "dflt"},
        ReadCase{"JunkLines", "garbage\n=x\n[broken\n[DBPath]\n;comment\n???\nServer=srv\n", "DBPath", "Server",
                 "srv"},
        ReadCase{"FirstSectionWins", "[DBPath]\nPort=1\n[DBPath]\nServer=two\n", "DBPath", "Server", "dflt"},
        ReadCase{"FirstKeyWins", "[DBPath]\nServer=one\nServer=two\n", "DBPath", "Server", "one"},
        ReadCase{"LongValueCut", "[DBPath]\nPath=" + kLong + "\n", "DBPath", "Path", std::string(2047, 'v')},
        ReadCase{"BytesInvalidInUtf8", "[DBPath]\nPath=\xff\xfe\xc0\x80\n", "DBPath", "Path", "\xff\xfe\xc0\x80"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileReadDefault, MissingFileGivesTheDefaultWithoutTrailingBlanks)
{
    TempDir dir;
    // The default loses its trailing blanks but keeps its leading ones, and reading does not
    // create the file.
    EXPECT_EQ(GetPrivateProfileString("DBPath", "Server", "  x  ", dir.File("none.ini")), "  x");
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
}

TEST(ProfileReadDefault, AFileThatCannotBeReadGivesTheDefault)
{
    TempDir dir;
    // A directory at the file's path makes both reading and writing fail, so the default and the
    // false result come from that failure, not from a missing key.
    std::filesystem::create_directory(dir.File("DvkPlxMail.ini"));
    EXPECT_EQ(GetPrivateProfileString("DBPath", "Server", "d", dir.File("DvkPlxMail.ini")), "d");
    EXPECT_FALSE(WritePrivateProfileString("DBPath", "Server", "s", dir.File("DvkPlxMail.ini")));
}

struct WriteCase
{
    const char *name;
    std::string before; // "<none>": there is no file
    const char *key;
    const char *value;
    std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(ProfileWrite, ChangesOneLineAndKeepsTheRest)
{
    const WriteCase &c = GetParam();
    TempDir dir;
    const std::string file = dir.File("DvkPlxMail.ini");
    if (c.before != "<none>")
        TempDir::Write(file, c.before);
    ASSERT_TRUE(WritePrivateProfileString("DBPath", c.key, c.value, file));
    EXPECT_EQ(TempDir::Read(file), c.after);
    // The value must read back as written. The one value starting with a carriage return is the
    // case whose line breaks become blanks, and the reader trims those, leaving "x".
    EXPECT_EQ(GetPrivateProfileString("DBPath", c.key, "", file), c.value[0] == '\r' ? "x" : c.value);
}

// The expected texts show the writer's rules. A file without any line break gets CRLF, and an
// existing file keeps its own line ending. A key is added after the section's last key and before
// its blank line. A replaced line keeps the key's spelling from the file but loses its blanks. The
// section name is matched without case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFile", "<none>", "Server", "srv", "[DBPath]\r\nServer=srv\r\n"},
        WriteCase{"ReplaceKeepsEverythingElse",
                  "junk line\r\n[Other]\r\nServer=keep\r\n[dbpath]\r\n; note\r\n  server = old \r\nPort=1\r\n",
                  "Server", "new",
                  "junk line\r\n[Other]\r\nServer=keep\r\n[dbpath]\r\n; note\r\nserver=new\r\nPort=1\r\n"},
        WriteCase{"AddKeyAtEndOfSection", "[DBPath]\nServer=srv\n\n[Next]\nA=1\n", "Port", "3050",
                  "[DBPath]\nServer=srv\nPort=3050\n\n[Next]\nA=1\n"},
        WriteCase{"AddKeyToEmptySectionWithoutLineBreak", "[DBPath]", "Path", "/db", "[DBPath]\r\nPath=/db\r\n"},
        WriteCase{"AddSectionAfterTextWithoutLineBreak", "[Other]\nA=1", "Server", "srv",
                  "[Other]\nA=1\n[DBPath]\nServer=srv\n"},
        WriteCase{"LineBreakInValueBecomesBlank", "[DBPath]\r\n", "Server", "\r\nx", "[DBPath]\r\nServer=  x\r\n"},
        WriteCase{"BytesInvalidInUtf8Kept", "\xff\xfe junk\n[DBPath]\nPath=\xc0\n", "Server", "s",
                  "\xff\xfe junk\n[DBPath]\nPath=\xc0\nServer=s\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IniFile, KeepsCyrillicInTheSystemCodePage)
{
    TempDir dir;
    TIniFile ini(dir.File("DvkPlxMail.ini"));
    ini.WriteString("DBPath", "Path", "/бази/пелакс.fdb");
    // The bytes on disk are the code-page form of the path, one byte per Cyrillic letter, while
    // ReadString gives back UTF-8.
    EXPECT_EQ(TempDir::Read(ini.FileName()), "[DBPath]\r\nPath=/\xe1\xe0\xe7\xe8/\xef\xe5\xeb\xe0\xea\xf1.fdb\r\n");
    EXPECT_EQ(ini.ReadString("DBPath", "Path", ""), "/бази/пелакс.fdb");
}

TEST(IniFile, AFailedWriteRaisesUnableToWrite)
{
    TempDir dir;
    // The folder does not exist, so the write fails, and the message carries the full path.
    TIniFile ini(dir.File("missing-folder/DvkPlxMail.ini"));
    EXPECT_THAT([&] { ini.WriteString("DBPath", "Server", "srv"); },
                ::testing::ThrowsMessage<EIniFileException>("Unable to write to " +
                                                            dir.File("missing-folder/DvkPlxMail.ini")));
}

} // namespace

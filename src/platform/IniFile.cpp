/*
 * Wraps the profile functions for UTF-8 callers: section, key and text go in as Windows-1251 and
 * the value read comes back as UTF-8.
 */
#include "IniFile.h"

#include "CodePage.h"
#include "ProfileFile.h"

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const
{
    // A character that Windows-1251 lacks becomes '?', so two names that differ only in such
    // characters reach the same key.
    return Win1251ToUtf8(GetPrivateProfileString(Utf8ToWin1251(section), Utf8ToWin1251(key),
                                                 Utf8ToWin1251(defaultValue), m_fileName));
}

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    if (!WritePrivateProfileString(Utf8ToWin1251(section), Utf8ToWin1251(key), Utf8ToWin1251(value),
                                   m_fileName))
        throw EIniFileException("Unable to write to " + m_fileName);
}

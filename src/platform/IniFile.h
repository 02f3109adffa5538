// A profile file whose text is in the system code page (Windows-1251), read
// and written through UTF-8 strings.
#pragma once

#include "SysException.h"

#include <string>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

class TIniFile
{
public:
    // Names the file; nothing is opened or created until a write.
    explicit TIniFile(std::string fileName);

    const std::string &FileName() const { return m_fileName; }

    // The value, at most 2047 bytes of the file's text, or `defaultValue`.
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;

    // Writes the value at once; raises EIniFileException "Unable to write to
    // %s" (the file's full name) when the file cannot be written.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);

private:
    std::string m_fileName;
};

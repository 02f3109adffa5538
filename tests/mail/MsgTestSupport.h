// Test support for the message tests: a time zone set for one test, and a
// message writer whose WriteLine records the lines instead of sending them.
#pragma once

#include "MtException.h"
#include "MtMessageClient.h"
#include "ScopedEnv.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// A one-line, plain-ASCII label of a test case's text for test listings:
// bytes other than letters, digits and a few signs are written as %NN.
inline std::string CaseLabel(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    if (text.empty())
        return "(empty)";
    std::string label;
    for (const char c : text.substr(0, 60)) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
            || std::string(" .,:@<>()/'=_+-?!*&~|^`").find(c) != std::string::npos) {
            label += c;
        } else {
            label += '%';
            label += hex[b >> 4];
            label += hex[b & 15];
        }
    }
    return label;
}

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *tz)
    {
        if (const char *old = std::getenv("TZ"))
            m_saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<std::string> m_saved;
};

// The real writer; only the line output is replaced by a record of the lines.
// With failAfter set, the line after that many lines fails as a broken
// connection would.
class RecordingWriter : public TMtMessageClient
{
public:
    std::vector<std::string> Lines;
    int FailAfter = -1;

    void WriteLine(const std::string &text) override
    {
        if (FailAfter >= 0 && static_cast<int>(Lines.size()) >= FailAfter)
            throw EMtException("Disconnected.");
        Lines.push_back(text);
    }

    // The text as it would go on the wire.
    std::string WireText() const
    {
        std::string text;
        for (const std::string &line : Lines)
            text += line + "\r\n";
        return text;
    }
};

// Test support for the message tests: a time zone set for one test, and a
// message writer whose WriteLine records the lines instead of sending them.
#pragma once

#include "MtException.h"
#include "MtMessageClient.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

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

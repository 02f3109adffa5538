// The root of the system's error family: every error of the program is an
// exception object carrying a message text. Header-only, so that the mail
// transport can derive from it without any other dependency.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string &Message() const noexcept { return m_message; }
    void SetMessage(std::string message) { m_message = std::move(message); }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The message of any error: the whole text for the system's own errors,
// which may hold bytes after a NUL (a server's reply, say), what() for the
// others.
inline std::string ExceptionMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->Message();
    return error.what();
}

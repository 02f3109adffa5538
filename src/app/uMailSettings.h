// The stored mail settings (setting 18001 of user 1) as one value: the six
// names every run reads, and the names that switch further behaviour on.
// Reading is where a value that cannot be used is refused, before any mail
// goes out.
#pragma once

#include "MtSMTP.h"
#include "SysException.h"

#include <string>
#include <vector>

// A setting whose value cannot be used. The message is Bulgarian and names
// the setting.
class EMailSettingError : public Exception
{
public:
    using Exception::Exception;
};

struct TMailSettings
{
    std::string host;
    std::string sender;
    std::string recivers;
    std::string username;
    std::string password;
    int port = 0;
    // Delivery: SMTP sessions open at once, mails one session carries before
    // QUIT, and mails started in any 60 seconds (0: no limit).
    int sessions = 1;
    int mailsPerSession = 1;
    int maxPerMinute = 0;

    // Sessions that carry several mails, or several sessions: the delivery
    // beside the main thread. Otherwise each mail has a session of its own,
    // one after another.
    bool FastDelivery() const { return sessions != 1 || mailsPerSession != 1; }

    // How each session is protected, whether the server's certificate is
    // checked, and the trusted certificates (empty: the system's store).
    TMtSecurity security = secNone;
    bool tlsVerify = true;
    std::string caFile;
};

// The settings of `lines` (name=value, names in any letter case, the first
// line of a name counts). Refused, in this order: a port that is no whole
// number (the program's integer conversion error) or lies outside 1 to
// 65535, a recipient list that the address parser refuses or that holds no
// address, a sessions (1 to 32), mailspersession (1 or more) or
// maxperminute (0 or more) that is no whole number in its range, a security
// or tlsverify value that is none of its words, and a cafile that cannot be
// read (EMailSettingError). An empty or missing delivery setting has its
// default.
TMailSettings ReadMailSettings(const std::vector<std::string> &lines);

// The names of the two port settings, as the messages give them.
inline constexpr const char *kDatabasePortSetting = "Port в DvkPlxMail.ini";
inline constexpr const char *kMailPortSetting = "port в настройките за поща";

// A port number from its text: the program's integer rule, then 1 to 65535
// (EMailSettingError naming `setting` otherwise). In an unattended run the
// conversion error names the setting too.
int PortValue(const std::string &text, const char *setting);

#include "uMailSettings.h"

#include "AsciiText.h"
#include "IntegerText.h"
#include "MtEMailAddress.h"
#include "uBlobSetting.h"
#include "uRunMode.h"

#include <climits>
#include <filesystem>
#include <fstream>

namespace {

const char *const kPortRangeText = "Портът %d (%s) е извън обхвата 1..65535.";
const char *const kBadRecipientsText = "Настройката за поща recivers не може да бъде прочетена: ";
const char *const kNoRecipientsText = "Настройката за поща recivers не съдържа нито един адрес.";
const char *const kBadSecurityText =
    "Настройката за поща security има непозната стойност '%s': възможни са none, starttls и tls.";
const char *const kBadTlsVerifyText = "Настройката за поща tlsverify има непозната стойност '%s': възможни са yes и no.";
const char *const kBadCAFileText = "Файлът '%s' от настройката за поща cafile не може да бъде прочетен.";

const char *const kWholeNumberText = "Настройката за поща %s трябва да е цяло число от %d до %d, а е '%s'.";
const char *const kWholeNumberFromText = "Настройката за поща %s трябва да е цяло число, %d или повече, а е '%s'.";

// The port on which a server speaks TLS from the first byte (RFC 8314).
constexpr int kImplicitTlsPort = 465;

// A whole number setting: decimal digits only, from `low` to `high`;
// empty or missing gives `fallback`.
int WholeSetting(const std::vector<std::string> &lines, const char *name, int low, int high, int fallback)
{
    const std::string text = SettingValue(lines, name);
    if (text.empty())
        return fallback;
    long long value = 0;
    bool whole = text.size() <= 9;
    for (const char c : text) {
        whole = whole && c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (!whole || value < low || value > high)
        throw EMailSettingError(high == INT_MAX ? FormatText(kWholeNumberFromText, name, low, text.c_str())
                                                : FormatText(kWholeNumberText, name, low, high, text.c_str()));
    return static_cast<int>(value);
}

// The recipients must be a list the address parser takes whole, with at
// least one address: a part of a list would send to fewer people than the
// setting names, and none would send to nobody.
void CheckRecipientList(const std::string &recivers)
{
    TMtEMailAddressList list;
    try {
        list.SetAddressesText(recivers);
    } catch (const EMtEmailParseError &error) {
        throw EMailSettingError(kBadRecipientsText + error.Message());
    }
    if (list.Count() == 0)
        throw EMailSettingError(kNoRecipientsText);
}

// The three settings of TLS; blanks around a value are ignored, and so is
// the letter case of a word:
//   security  = "none" / "starttls" / "tls"   ; empty: "tls" on port 465, else "none"
//   tlsverify = "yes" / "no"                  ; empty: "yes"
//   cafile    = the path of a file that can be read  ; empty: the system's store
void ReadTlsSettings(const std::vector<std::string> &lines, TMailSettings &settings)
{
    const std::string security = TrimText(SettingValue(lines, "security"));
    if (security.empty())
        settings.security = settings.port == kImplicitTlsPort ? secTLS : secNone;
    else if (SameNameAscii(security, "none"))
        settings.security = secNone;
    else if (SameNameAscii(security, "starttls"))
        settings.security = secStartTLS;
    else if (SameNameAscii(security, "tls"))
        settings.security = secTLS;
    else
        throw EMailSettingError(FormatText(kBadSecurityText, security.c_str()));

    const std::string verify = TrimText(SettingValue(lines, "tlsverify"));
    if (verify.empty() || SameNameAscii(verify, "yes"))
        settings.tlsVerify = true;
    else if (SameNameAscii(verify, "no"))
        settings.tlsVerify = false;
    else
        throw EMailSettingError(FormatText(kBadTlsVerifyText, verify.c_str()));

    settings.caFile = TrimText(SettingValue(lines, "cafile"));
    std::error_code error;
    if (!settings.caFile.empty() &&
        (!std::filesystem::is_regular_file(settings.caFile, error) || !std::ifstream(settings.caFile)))
        throw EMailSettingError(FormatText(kBadCAFileText, settings.caFile.c_str()));
}

} // namespace

int PortValue(const std::string &text, const char *setting)
{
    int port = 0;
    try {
        port = StrToInt(text);
    } catch (EConvertError &error) {
        // The interactive box keeps the conversion's own words.
        if (RunOptions.unattended)
            error.SetMessage(error.Message() + " (" + setting + ")");
        throw;
    }
    if (port < 1 || port > 65535)
        throw EMailSettingError(FormatText(kPortRangeText, port, setting));
    return port;
}

TMailSettings ReadMailSettings(const std::vector<std::string> &lines)
{
    TMailSettings settings;
    settings.host = SettingValue(lines, "host");
    settings.sender = SettingValue(lines, "sender");
    settings.recivers = SettingValue(lines, "recivers");
    settings.username = SettingValue(lines, "username");
    settings.password = SettingValue(lines, "password");
    settings.port = PortValue(SettingValue(lines, "port"), kMailPortSetting);
    CheckRecipientList(settings.recivers);
    settings.sessions = WholeSetting(lines, "sessions", 1, 32, 1);
    settings.mailsPerSession = WholeSetting(lines, "mailspersession", 1, INT_MAX, 1);
    settings.maxPerMinute = WholeSetting(lines, "maxperminute", 0, INT_MAX, 0);
    ReadTlsSettings(lines, settings);
    return settings;
}

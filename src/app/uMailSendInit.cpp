#include "uMailSendInit.h"

#include "DBInit.h"
#include "IniFile.h"
#include "MessDlgs.h"
#include "MtSMTP.h"
#include "RunLock.h"
#include "uBlobSetting.h"
#include "uMailManager.h"
#include "uMailSender.h"
#include "uMailSettings.h"
#include "uRunMode.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <filesystem>

std::unique_ptr<TMailSender> GlobalMailSender;

namespace {

const char *const kSection = "DBPath";
const char *const kServerPrompt = "Път до FB сървъра";
const char *const kPortPrompt = "Порт на FB сървъра";
const char *const kPathPrompt = "Път до БД";
const char *const kStartupErrorText = "Грешка при началната иницлиялизация.\r";

const char *const kOtherRunText = "Друго стартиране вече изпраща писмата.\rТова стартиране приключва, без да изпраща.";
const char *const kNoSettingsFileText = "Липсва файлът с настройки за връзка ";
const char *const kNoServerText = "Не е зададен сървър (Server) във ";

// The mail settings: setting 18001 of user 1.
constexpr std::int16_t kMailSetting = 18001;
constexpr std::int32_t kMailSettingUser = 1;

const char *const kNoVerifyNotice =
    "tlsverify=no: сертификатът на пощенския сървър не се проверява.";

// The least wait for the reply to the end of a mail's data in an unattended
// run (RFC 5321 4.5.3.2.6 gives the server 10 minutes).
constexpr int kDataEndTimeoutMs = 10 * 60 * 1000;

// Asks for one value; on OK writes it under `key` before anything else runs.
bool AskAndWrite(TIniFile &ini, const char *prompt, const char *key, QString &value)
{
    const QString text = QString::fromUtf8(prompt);
    if (!PromptValue(text, text, value))
        return false;
    ini.WriteString(kSection, key, value.toStdString());
    return true;
}

} // namespace

std::string ConnectionSettingsFileName()
{
    return std::filesystem::current_path().string() + "/DvkPlxMail.ini";
}

void ReadDBPath(std::vector<std::string> &list)
{
    for (;;) {
        TIniFile ini(ConnectionSettingsFileName());
        list.clear();
        list.push_back(ini.ReadString(kSection, "Server", ""));
        list.push_back(ini.ReadString(kSection, "Port", ""));
        list.push_back(ini.ReadString(kSection, "Path", ""));
        if (!list[0].empty())
            return;
        // Nobody can answer a prompt in an unattended run.
        if (RunOptions.unattended) {
            const std::string file = ConnectionSettingsFileName();
            throw Exception((std::filesystem::exists(file) ? kNoServerText : kNoSettingsFileText) + file);
        }

        // One value goes from prompt to prompt, so each opens on the answer
        // before it.
        QString value;
        if (!AskAndWrite(ini, kServerPrompt, "Server", value) || !AskAndWrite(ini, kPortPrompt, "Port", value) ||
            !AskAndWrite(ini, kPathPrompt, "Path", value))
            return;
    }
}

void CreateMailSender()
{
    std::vector<std::string> settings;
    if (BlobSettings::LoadSettingStrings(kMailSetting, kMailSettingUser, settings) <= 0)
        return;
    const TMailSettings mail = ReadMailSettings(settings);
    GlobalMailSender = std::make_unique<TMailSender>(mail.port, mail.host, mail.sender, mail.recivers,
                                                     mail.username, mail.password);
    GlobalMailSender->UseSecurity(mail.security, mail.tlsVerify, mail.caFile);
    // Nobody reads the settings in an unattended run: once, before its first
    // mail, the run says that the server's certificate is not checked.
    if (RunOptions.unattended && mail.security != secNone && !mail.tlsVerify)
        GlobalMailSender->SetFirstSendNotice(kNoVerifyNotice);
    // Unattended, a server that stops answering or trickles its replies
    // cannot hold the run: each reply has the limit as a whole. The reply to
    // the end of a mail waits longer (10 minutes, or the limit when that is
    // longer): giving up there may mean a mail delivered and sent again.
    if (RunOptions.unattended && GlobalMailSender->SMTP()) {
        const int limit = RunOptions.timeoutSeconds * 1000;
        TMtSMTP &smtp = *GlobalMailSender->SMTP();
        smtp.SetReadTimeout(limit);
        smtp.SetReplyTimeout(limit);
        smtp.SetDataEndTimeout(std::max(limit, kDataEndTimeoutMs));
    }
}

std::string RunLockFileName()
{
    return std::filesystem::current_path().string() + "/DvkPlxMail.lock";
}

void RunMailSend()
{
    RunOutcome = TRunOutcome();
    TRunLock lock; // held for the whole run
    std::vector<std::string> settings;
    try {
        if (lock.Acquire(RunLockFileName()) == TRunLock::HeldElsewhere) {
            RunOutcome.otherRunActive = true;
            ShowMessageBox(QString::fromUtf8(kOtherRunText));
            return;
        }
        ReadDBPath(settings);
        const std::string path = settings.at(2);
        const int port = PortValue(settings.at(1), kDatabasePortSetting);
        const std::string server = settings.at(0);
        InitDatabase(server, port, path, kServiceUserName, kServicePassword);
        CreateMailSender();
        TMailManager::SendMails(GlobalMailSender.get());
    } catch (const std::exception &e) {
        RunOutcome.stopped = true;
        ShowMessageBox(QString::fromUtf8(kStartupErrorText) + QString::fromUtf8(e.what()));
    }
    GlobalMailSender.reset();
}

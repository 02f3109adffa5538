/*
 * Sets up and runs one mail pass. The run lock is taken first, so a second run stops before it
 * reads or prompts for anything. Then the connection settings are read, prompting when
 * interactive, the database is opened, and the stored mail settings are loaded into
 * GlobalMailSender. A journal keyed by the connection is made and handed with the sender to
 * TMailManager::SendMails. Any std::exception from these steps ends the run in one message box and
 * sets RunOutcome.stopped.
 */
#include "uMailSendInit.h"

#include "AsciiText.h"
#include "DBInit.h"
#include "IniFile.h"
#include "MessDlgs.h"
#include "MtSMTP.h"
#include "RunLock.h"
#include "StopSignals.h"
#include "uBlobSetting.h"
#include "uMailJournal.h"
#include "uMailManager.h"
#include "uMailSender.h"
#include "uMailSettings.h"
#include "uRunMode.h"

#include <QString>

#include <exception>
#include <filesystem>

// Null when no mail settings are stored; RunMailSend resets it at its end, so no sender outlives a
// run.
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
const char *const kNotAFileText = "Файлът с настройки за връзка не е обикновен файл: ";

// The mail settings: setting 18001 of user 1.
constexpr std::int16_t kMailSetting = 18001;
constexpr std::int32_t kMailSettingUser = 1;

const char *const kNoVerifyNotice =
    "tlsverify=no: сертификатът на пощенския сървър не се проверява.";

// Asks for one value; on OK writes it under `key` before anything else runs.
bool AskAndWrite(TIniFile &ini, const char *prompt, const char *key, QString &value)
{
    const QString text = QString::fromUtf8(prompt);
    // When PromptValue gives false, nothing is written for this key, and the caller stops asking.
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
    // Each pass rereads the file after the prompts have written to it. Example: an empty file and
    // three answered prompts lead to a second pass that finds Server set and returns.
    for (;;) {
        const std::string file = ConnectionSettingsFileName();
        TIniFile ini(file);
        list.clear();
        list.push_back(ini.ReadString(kSection, "Server", ""));
        list.push_back(ini.ReadString(kSection, "Port", ""));
        list.push_back(ini.ReadString(kSection, "Path", ""));
        // Only Server decides; an empty Port or Path is returned as it stands.
        if (!list[0].empty())
            return;
        // Nobody can answer a prompt in an unattended run.
        if (RunOptions.unattended) {
            // A folder (or a device) of that name reads as no settings at all.
            if (std::filesystem::exists(file) && !std::filesystem::is_regular_file(file))
                throw Exception(kNotAFileText + file);
            // A file that exists with an empty Server gets the no-server text; a missing file gets
            // the no-file text.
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
    // A count of zero or less leaves GlobalMailSender null, so SendMails only reports how many
    // mails wait.
    if (BlobSettings::LoadSettingStrings(kMailSetting, kMailSettingUser, settings) <= 0)
        return;
    const TMailSettings mail = ReadMailSettings(settings);
    GlobalMailSender = TMailSender::FromSettings(mail);
    // Nobody reads the settings in an unattended run: once in the run, it
    // says that the server's certificate is not checked.
    if (RunOptions.unattended && mail.security != secNone && !mail.tlsVerify)
        ShowMessageBox(QString::fromUtf8(kNoVerifyNotice));
}

std::string RunLockFileName()
{
    return std::filesystem::current_path().string() + "/DvkPlxMail.lock";
}

void RunMailSend()
{
    // Starts from a fresh outcome, so nothing left by an earlier run in this process remains.
    RunOutcome = TRunOutcome();
    // Declared outside the try, so the lock stays held while the catch shows its box.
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
        // The journal is keyed by the connection: server "db", port 3050 and path "/p" give
        // "db/3050:/p".
        TMailJournal journal(MailJournalFileName(), FormatText("%s/%d:%s", server.c_str(), port, path.c_str()));
        TMailManager::SendMails(GlobalMailSender.get(), journal);
    } catch (const std::exception &e) {
        RunOutcome.stopped = true;
        const std::string message = ExceptionMessage(e);
        ShowMessageBox(QString::fromUtf8(kStartupErrorText) +
                       QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    }
    // Reached after the pass or the error box, but not after the early return for a lock held
    // elsewhere.
    RunOutcome.stopSignal = StopSignal();
    GlobalMailSender.reset();
}

/*
 * Runs the project's outbox script under python3 and turns what it leaves behind into Mail
 * records, and runs Python's email package over a raw mail for ReadMailWithPython. The constructor
 * starts the server with the temporary folder as its outbox and reads its port from the first line
 * the script prints. Mails() later reads the folder, where each mail is a pair of files with the
 * same stem: a .json envelope and an .eml text. The destructor stops the server, so the folder is
 * removed only after the server can no longer write to it.
 */
#include "SmtpOutbox.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const char *const kPython = "/usr/bin/python3";
// Every wait in this file is bounded by this: starting, each read of the port line, stopping the
// server and the reader's whole run.
constexpr int kStartMs = 10000;

// Prints the reading as one JSON object; texts as hex of their UTF-8 bytes,
// so that every byte comes through as it was.
const char *const kReaderScript = R"PY(
import sys, json, email, email.policy
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
h = lambda s: str(s).encode('utf-8').hex()
out = {'from': [], 'to': [], 'fields': list(msg.keys()), 'defects': [type(d).__name__ for d in msg.defects]}
for key in ('From', 'To'):
    if msg[key] is not None:
        out[key.lower()] = [[h(a.display_name), h(a.addr_spec)] for a in msg[key].addresses]
        out['defects'] += [type(d).__name__ for d in msg[key].defects]
out['subject'] = h(str(msg['Subject'] or '').lstrip(' \t'))
out['body'] = msg.get_payload(decode=True).hex()
print(json.dumps(out))
)PY";

// Turns the reader's hex back into raw bytes, so bytes that are not valid UTF-8 and NUL bytes
// reach the std::string unchanged.
std::string FromHex(const QString &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return bytes.toStdString();
}

std::string ReadFile(const QString &path)
{
    return TempDir::Read(path.toStdString());
}

} // namespace

SmtpOutbox::SmtpOutbox(const QStringList &options)
{
    const QString script = QStringLiteral(DVK_SOURCE_DIR "/scripts/smtp-outbox.py");
    // The server's stderr goes straight to the test's stderr, which keeps stdout free for the port
    // line alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(kPython),
                    QStringList{script, QStringLiteral("--outbox"), QString::fromStdString(m_folder.Path())} +
                        options);
    if (!m_process.waitForStarted(kStartMs)) {
        m_error = "the outbox server did not start: " + m_process.errorString().toStdString();
        return;
    }
    // readLine can return part of a line, so pieces are joined until a newline arrives or a wait
    // times out; "port 40123\n" gives mid(5) = "40123\n", which trims to 40123.
    QByteArray line;
    while (!line.endsWith('\n') && m_process.waitForReadyRead(kStartMs))
        line += m_process.readLine();
    if (line.startsWith("port "))
        m_port = line.mid(5).trimmed().toInt();
    // A missing line, a different line or a port text that toInt cannot read all leave the port at
    // 0, and the error quotes what the server did say.
    if (m_port == 0)
        m_error = "the outbox server said \"" + line.trimmed().toStdString() + "\" instead of its port";
}

SmtpOutbox::~SmtpOutbox()
{
    // A server that never started, or that has already exited, has nothing to stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, so the server can end on its own; kill only if it is still running after the
    // bound.
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMs)) {
        m_process.kill();
        m_process.waitForFinished(kStartMs);
    }
}

std::vector<SmtpOutbox::Mail> SmtpOutbox::Mails() const
{
    std::vector<Mail> mails;
    const QDir folder(QString::fromStdString(m_folder.Path()));
    // Files are visited sorted by name; chopped(5) removes ".json", so the same stem finds both
    // the envelope and the .eml text.
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString stem = folder.filePath(name.chopped(5));
        // A missing or unreadable envelope parses to an empty object, so that mail keeps empty
        // addresses and false flags rather than failing.
        const QJsonObject envelope =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(stem + ".json"))).object();
        Mail mail;
        mail.raw = ReadFile(stem + ".eml");
        mail.mailFrom = envelope.value("mail_from").toString().toStdString();
        for (const QJsonValue &to : envelope.value("rcpt_tos").toArray())
            mail.rcptTos.push_back(to.toString().toStdString());
        mail.overTls = envelope.value("tls").toBool();
        // Without an "auth" object the mechanism stays empty, which is how a session that never
        // authenticated reads.
        const QJsonObject auth = envelope.value("auth").toObject();
        mail.authMechanism = auth.value("mechanism").toString().toStdString();
        mail.authOverTls = auth.value("tls").toBool();
        mails.push_back(std::move(mail));
    }
    return mails;
}

ReadBackMail ReadMailWithPython(const std::string &raw)
{
    ReadBackMail mail;
    QProcess reader;
    // Separate channels, so stdout holds only the JSON and stderr can be quoted when the reader
    // fails.
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(QString::fromUtf8(kPython), {QStringLiteral("-c"), QString::fromUtf8(kReaderScript)});
    reader.write(QByteArray::fromStdString(raw));
    // Closing stdin gives the script end of file; sys.stdin.buffer.read() waits until then.
    reader.closeWriteChannel();
    // On a timeout or a nonzero exit only error is set, and every other field stays empty.
    if (!reader.waitForFinished(kStartMs) || reader.exitCode() != 0) {
        mail.error = "reader failed: " + reader.readAllStandardError().toStdString();
        return mail;
    }
    const QJsonObject out = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // Each From or To entry is a [display name, address] pair of hex strings; the first letter of
    // the key picks which list it goes to.
    for (const char *key : {"from", "to"})
        for (const QJsonValue &pair : out.value(key).toArray())
            (key[0] == 'f' ? mail.from : mail.to)
                .emplace_back(FromHex(pair.toArray().at(0).toString()), FromHex(pair.toArray().at(1).toString()));
    mail.subject = FromHex(out.value("subject").toString());
    for (const QJsonValue &field : out.value("fields").toArray())
        mail.fields.push_back(field.toString().toStdString());
    mail.body = FromHex(out.value("body").toString());
    for (const QJsonValue &defect : out.value("defects").toArray())
        mail.defects.push_back(defect.toString().toStdString());
    return mail;
}

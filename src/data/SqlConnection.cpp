/*
 * Holds the connection settings and maps the driver name to a Qt driver. Open then registers a
 * QSqlDatabase under a unique name, fills it from the Name=Value parameters and opens it. After a
 * Firebird connect, the attachment's character set is read to decide how text BLOBs are decoded.
 * Data sets attach themselves to the connection, so Close closes their results first. The
 * destructor cuts their link so they no longer detach from a gone connection.
 */
#include "SqlConnection.h"

#include "CodePage.h"
#include "SqlDataSet.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace {

// A value inside a libpq connection string: quoted, with backslash and
// single quote escaped, so that blanks and quotes cannot break it.
QString ConnInfoValue(const QString &value)
{
    // The backslash is doubled before the quote is escaped, so added escapes are not escaped
    // again: a'b becomes 'a\'b'.
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// ---------------------------------------------------------------------------
// TSqlNameValueList

void TSqlNameValueList::SetValue(const std::string &name, const std::string &value)
{
    // Finds the first line with the same name; when the name is replaced, the line keeps its place
    // and its first spelling.
    auto it = std::find_if(m_lines.begin(), m_lines.end(),
                           [&](const auto &line) { return SameNameAscii(line.first, name); });
    if (value.empty()) {
        if (it != m_lines.end())
            m_lines.erase(it);
        return;
    }
    if (it != m_lines.end())
        it->second = value;
    else
        m_lines.emplace_back(name, value);
}

std::string TSqlNameValueList::Value(const std::string &name) const
{
    for (const auto &line : m_lines)
        if (SameNameAscii(line.first, name))
            return line.second;
    return {};
}

bool TSqlNameValueList::Contains(const std::string &name) const
{
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const auto &line) { return SameNameAscii(line.first, name); });
}

std::vector<std::string> TSqlNameValueList::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_lines.size());
    for (const auto &line : m_lines)
        lines.push_back(line.first + "=" + line.second);
    return lines;
}

// ---------------------------------------------------------------------------
// TSqlConnection

TSqlConnection::TSqlConnection()
{
    // Shared by all connections and incremented before use, so the first connection's registry
    // name is dvk_connection_1 and no two names clash.
    static std::atomic<unsigned> counter{0};
    m_qtName = QStringLiteral("dvk_connection_%1").arg(++counter);
}

TSqlConnection::~TSqlConnection()
{
    // Results still attached lose their connection; they are closed first.
    Close();
    // Nulling each data set's pointer keeps its later destructor from calling Detach on this
    // object.
    for (TSqlDataSet *dataSet : m_dataSets)
        dataSet->m_connection = nullptr;
    m_dataSets.clear();
    if (QSqlDatabase::contains(m_qtName))
        QSqlDatabase::removeDatabase(m_qtName);
}

void TSqlConnection::SetDriverName(const std::string &name)
{
    // While connected, only the name changes; the open Qt connection keeps its driver until a
    // later Open re-registers it.
    if (!Connected()) {
        m_getDriverFunc.clear();
        m_libraryName.clear();
        m_vendorLib.clear();
        m_params.Clear();
    }
    m_driverName = name;
}

QString TSqlConnection::QtDriverName() const
{
    if (m_driverName == "Interbase")
        return QStringLiteral("QIBASE");
    if (m_driverName == "DevartPostgreSQL")
        return QStringLiteral("QPSQL");
    if (m_driverName == "Oracle")
        return QStringLiteral("QOCI");
    // Any other driver name gives empty, and Open then throws.
    return {};
}

QSqlDatabase TSqlConnection::Database() const
{
    return QSqlDatabase::database(m_qtName, false);
}

bool TSqlConnection::Connected() const
{
    return QSqlDatabase::contains(m_qtName) && Database().isOpen();
}

void TSqlConnection::ApplyParams(QSqlDatabase &db) const
{
    // The branch follows the driver actually registered, not m_driverName.
    const QString driver = db.driverName();
    QStringList options;
    if (driver == QLatin1String("QIBASE")) {
        // The whole "host/port:path" string goes to the driver as the
        // database name; the client library splits it itself.
        db.setDatabaseName(Q(m_params.Value("Database")));
        db.setUserName(Q(m_params.Value("User_Name")));
        db.setPassword(Q(m_params.Value("Password")));
        const std::string charSet = m_params.Value("ServerCharSet");
        if (!charSet.empty())
            options << QStringLiteral("ISC_DPB_LC_CTYPE=") + Q(charSet);
        // "SQLDialect" stays in the parameter list only: the Qt driver offers
        // no option for it and prepares every statement in dialect 3.
    } else if (driver == QLatin1String("QPSQL")) {
        db.setHostName(Q(m_params.Value("HostName")));
        db.setDatabaseName(Q(m_params.Value("DataBase")));
        db.setUserName(Q(m_params.Value("User_Name")));
        db.setPassword(Q(m_params.Value("Password")));
        bool ok = false;
        // A missing or non-numeric port gives -1, which leaves the port unset.
        const int port = Q(m_params.Value("Server Port")).toInt(&ok);
        db.setPort(ok ? port : -1);
        const std::string schema = m_params.Value("SchemaName");
        if (!schema.empty())
            options << QStringLiteral("options=") + ConnInfoValue(QStringLiteral("-c search_path=") + Q(schema));
        const std::string charSet = m_params.Value("ServerCharSet");
        if (!charSet.empty())
            options << QStringLiteral("client_encoding=") + ConnInfoValue(Q(charSet));
    } else {
        db.setDatabaseName(Q(m_params.Value("DataBase")));
        db.setUserName(Q(m_params.Value("User_Name")));
        db.setPassword(Q(m_params.Value("Password")));
    }
    // Always set, even when empty, so options from an earlier driver do not remain.
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void TSqlConnection::Open()
{
    // An open connection returns at once, and the after-connect handler is not called again.
    if (Connected())
        return;
    const QString qtDriver = QtDriverName();
    if (qtDriver.isEmpty())
        throw ESqlError("Unknown database driver \"" + m_driverName + "\"");
    {
        QSqlDatabase db = QSqlDatabase::contains(m_qtName) ? Database()
                                                            : QSqlDatabase::addDatabase(qtDriver, m_qtName);
        // The driver changed since registration. The local handle is dropped before removal so no
        // copy of the old connection is still held.
        if (db.driverName() != qtDriver) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            db = QSqlDatabase::addDatabase(qtDriver, m_qtName);
        }
        ApplyParams(db);
        if (!db.open())
            throw ESqlError(db.lastError().text().toStdString());
    }
    // Runs before the handler, so the handler sees the right BLOB decoding.
    ReadConnectionCharSet();
    if (m_afterConnect)
        m_afterConnect();
}

void TSqlConnection::ReadConnectionCharSet()
{
    // Non-Firebird drivers always decode text BLOBs as UTF-8.
    m_textBlobsUtf8 = true;
    QSqlDatabase db = Database();
    if (db.driverName() != QLatin1String("QIBASE"))
        return;
    // The server hands text BLOBs over in the attachment's character set,
    // which the driver may choose regardless of ServerCharSet.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "SELECT TRIM(c.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS a "
            "JOIN RDB$CHARACTER_SETS c ON c.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID "
            "WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"))) {
        const std::string message = q.lastError().text().toStdString();
        // The query and handles are released and the connection is closed, so a failed charset
        // read leaves Open failed and the connection shut.
        q = QSqlQuery();
        db = QSqlDatabase();
        Database().close();
        throw ESqlError(message);
    }
    // With no row returned, UTF-8 decoding stays in effect.
    if (q.next()) {
        const QString name = q.value(0).toString().trimmed().toUpper();
        m_textBlobsUtf8 = name == QLatin1String("UTF8") || name == QLatin1String("UNICODE_FSS");
    }
}

QString TSqlConnection::DecodeTextBlob(const QByteArray &bytes) const
{
    if (m_textBlobsUtf8)
        return QString::fromUtf8(bytes);
    // Any other character set is taken as Windows-1251 and converted through Win1251ToUtf8.
    return QString::fromStdString(Win1251ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

void TSqlConnection::Close()
{
    // Results are closed before the Qt connection they read from.
    for (TSqlDataSet *dataSet : m_dataSets)
        dataSet->Close();
    if (QSqlDatabase::contains(m_qtName)) {
        QSqlDatabase db = Database();
        if (db.isOpen())
            db.close();
    }
}

void TSqlConnection::ExecuteDirect(const std::string &sql)
{
    // Opens on demand, so the after-connect handler may run here.
    if (!Connected())
        Open();
    QSqlQuery q(Database());
    if (!q.exec(Q(sql)))
        throw ESqlError(q.lastError().text().toStdString());
    // A select's expressions are evaluated as its rows are fetched, so the
    // rows are read (and dropped) for their effect.
    if (q.isSelect()) {
        // Errors met while fetching surface only after the loop, so they are checked separately.
        while (q.next()) {
        }
        if (q.lastError().isValid())
            throw ESqlError(q.lastError().text().toStdString());
    }
}

void TSqlConnection::Attach(TSqlDataSet *dataSet)
{
    m_dataSets.push_back(dataSet);
}

void TSqlConnection::Detach(TSqlDataSet *dataSet)
{
    // Removes every occurrence of the pointer.
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), dataSet), m_dataSets.end());
}

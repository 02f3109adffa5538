#include "DBInit.h"

#include "AsciiText.h"

#include <QCoreApplication>
#include <QStringList>

TSimpleManagerPtr DBManager;

void FreeDBManager()
{
    DBManager.reset();
}

bool IsDebugArgument(const std::string &argument)
{
    return SameNameAscii(TrimView(argument), "DEBUG");
}

void InitDatabase(const std::string &server, int port, const std::string &path, const std::string &userName,
                  const std::string &password)
{
    DBManager.reset();
    DBManager = TSimpleManager::Create(std::string("Firebird"));
    static bool cleanupRegistered = false;
    if (!cleanupRegistered && QCoreApplication::instance()) {
        // The manager (its statements, then its database and connection) goes
        // while the application object is being destroyed, after the run and
        // before the Qt libraries' own clean-up.
        qAddPostRoutine(FreeDBManager);
        cleanupRegistered = true;
    }

    TSimpleDatabase *database = DBManager->Database();
    database->SetUserName(userName);
    database->SetPassword(password);
    database->SetDatabasePath(path);
    database->SetHostName(server);
    database->SetPort(port);
    database->TestConnection();

    const QStringList arguments = QCoreApplication::arguments();
    for (const QString &argument : arguments)
        if (IsDebugArgument(argument.toStdString()))
            database->SetDebug(true);
}

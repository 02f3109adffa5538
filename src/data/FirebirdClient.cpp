/*
 * Loads the Firebird client library once per library name and binds the raw API functions the data
 * layer calls, each looked up by its exported name. Get caches the result for the process under a
 * mutex. StatusText turns a failed call's status vector into readable text.
 */
#include "FirebirdClient.h"

#include "SqlError.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

template <class F>
void Bind(void *lib, const std::string &library, F &function, const char *name)
{
    function = reinterpret_cast<F>(dlsym(lib, name));
    if (!function)
        throw ESqlError("The client library " + library + " lacks " + name);
}

} // namespace

const TFirebirdClient &TFirebirdClient::Get(const std::string &libraryName)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<TFirebirdClient>> loaded;
    const std::string library = libraryName.empty() ? "libfbclient.so.2" : libraryName;
    const std::lock_guard<std::mutex> guard(lock);
    // The map entry is created empty here. If a bind below throws, it stays empty and a later call
    // tries the load again.
    auto &client = loaded[library];
    if (client)
        return *client;
    // The library stays loaded for the process: the driver keeps using it.
    void *lib = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        lib = dlopen(library.c_str(), RTLD_NOW);
    if (!lib)
        throw ESqlError("Cannot load the client library " + library);
    auto made = std::make_unique<TFirebirdClient>();
    Bind(lib, library, made->describe, "isc_dsql_describe");
    Bind(lib, library, made->describeBind, "isc_dsql_describe_bind");
    Bind(lib, library, made->allocateStatement, "isc_dsql_allocate_statement");
    Bind(lib, library, made->prepare, "isc_dsql_prepare");
    Bind(lib, library, made->execute, "isc_dsql_execute");
    Bind(lib, library, made->fetch, "isc_dsql_fetch");
    Bind(lib, library, made->freeStatement, "isc_dsql_free_statement");
    Bind(lib, library, made->sqlInfo, "isc_dsql_sql_info");
    Bind(lib, library, made->startTransaction, "isc_start_transaction");
    Bind(lib, library, made->commit, "isc_commit_transaction");
    Bind(lib, library, made->rollback, "isc_rollback_transaction");
    Bind(lib, library, made->interpret, "fb_interpret");
    client = std::move(made);
    return *client;
}

std::string TFirebirdClient::StatusText(const ISC_STATUS *status) const
{
    char text[512];
    const ISC_STATUS *vector = status;
    std::string message;
    // fb_interpret writes one message, advances the vector pointer and returns a positive length
    // while messages remain. Each message is cut to the 512-byte buffer.
    while (interpret(text, sizeof text, &vector) > 0)
        message += (message.empty() ? "" : " ") + std::string(text);
    return message;
}

// The functions of the Firebird client library that the data layer calls
// itself, beside what Firebird's Qt driver does: looked up by name in the
// library the driver has already loaded, so that the handles the driver
// made (its attachment, its statements) are valid here. Only the Firebird
// units of the layer include this header.
#pragma once

#include <ibase.h>

#include <string>

struct TFirebirdClient
{
    decltype(&isc_dsql_describe) describe = nullptr;
    decltype(&isc_dsql_describe_bind) describeBind = nullptr;
    decltype(&isc_dsql_allocate_statement) allocateStatement = nullptr;
    decltype(&isc_dsql_prepare) prepare = nullptr;
    decltype(&isc_dsql_execute) execute = nullptr;
    decltype(&isc_dsql_fetch) fetch = nullptr;
    decltype(&isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&isc_dsql_sql_info) sqlInfo = nullptr;
    decltype(&isc_start_transaction) startTransaction = nullptr;
    decltype(&isc_commit_transaction) commit = nullptr;
    decltype(&isc_rollback_transaction) rollback = nullptr;
    decltype(&fb_interpret) interpret = nullptr;

    // The library of that name (empty: the default one), loaded once for the
    // process. ESqlError when it cannot be loaded or lacks a function.
    static const TFirebirdClient &Get(const std::string &library);

    // The text of a failed call's status vector, its lines joined by blanks.
    std::string StatusText(const ISC_STATUS *status) const;
};

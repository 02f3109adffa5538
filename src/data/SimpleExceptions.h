// The data access layer's own errors. Each carries only its message; the
// texts are part of the program's interface.
#pragma once

#include "SysException.h"

// A statement without a usable database, or a database kind it cannot serve.
class ESimpleQueryDB : public Exception
{
public:
    using Exception::Exception;
};

// A statement text that cannot be run (empty text).
class ESimpleQueryParse : public Exception
{
public:
    using Exception::Exception;
};

// A field was asked for while no result is open.
class ESimpleQueryNoQuery : public Exception
{
public:
    using Exception::Exception;
};

// A field was asked for that the open result does not have.
class ESimpleQueryNoField : public Exception
{
public:
    using Exception::Exception;
};

// An invalid database kind, or a session variable that cannot be set.
class ESimpleDatabase : public Exception
{
public:
    using Exception::Exception;
};

// The errors of the database access framework. Header-only.
#pragma once

#include "SysException.h"

// An error of the framework itself or of the driver and server below it: a
// failed connect, a refused statement, a missing field, a parameter without
// a value. The message is the driver's or the framework's own text.
class ESqlError : public Exception
{
public:
    using Exception::Exception;
};

// A row that another transaction holds, met by a transaction of the layer's
// own, which waits for no lock.
class ESqlLockConflict : public ESqlError
{
public:
    using ESqlError::ESqlError;
};

// A text that came from the server and cannot be read as text.
class ESqlTextError : public ESqlError
{
public:
    using ESqlError::ESqlError;
};

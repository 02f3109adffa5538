// The base of every exception of the mail transport.
#pragma once

#include "SysException.h"

class EMtException : public Exception
{
public:
    using Exception::Exception;
};

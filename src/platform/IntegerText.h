// Reading whole numbers from text, by the one rule the program uses wherever
// a number is typed or stored as text (the database port, the SMTP port).
#pragma once

#include "SysException.h"

#include <string>

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Leading blanks, then an optional sign, then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X"; nothing may follow the digits.
// Decimal values must fit a 32-bit signed integer; hexadecimal ones may use
// all 32 bits ("$FFFFFFFF" is -1). Anything else raises EConvertError
// "'%s' is not a valid integer value" with the text in place of %s.
int StrToInt(const std::string &text);

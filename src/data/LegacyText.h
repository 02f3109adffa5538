// Text of a Firebird column with the character set NONE: the server hands
// over the stored bytes as they are. Programs of the Pellax system stored
// Windows-1251 there; a newer program may have stored UTF-8.
#pragma once

#include "SqlError.h"

#include <optional>
#include <string>
#include <string_view>

// The text of such bytes: valid UTF-8 stays as it is, anything else is read
// as Windows-1251. None when it is neither (a byte Windows-1251 leaves
// unassigned, 0x98).
std::optional<std::string> DecodeLegacyText(std::string_view bytes);

// The message of a field whose text cannot be read (DecodeLegacyText gave
// none).
std::string UndecodableTextMessage(const std::string &fieldName);

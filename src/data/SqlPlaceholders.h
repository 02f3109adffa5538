// The ":name" placeholders of a statement text.
#pragma once

#include <string>
#include <vector>

// Splits a statement text at its ":name" placeholders. Quoted texts ('...'
// and "..."), comments and the "::" cast are not placeholders. Gives the
// placeholder names in order of appearance (one per occurrence) and the text
// with each placeholder replaced by "?".
//
//   placeholder = ":" name-char *name-char   (not after another ":")
//   name-char   = "A".."Z" / "a".."z" / "0".."9" / "_" / "$" / %x80-FF
//   skipped     = "'" *any "'" / DQUOTE *any DQUOTE / "--" *any LF
//               / "/*" *any "*/" / "::"
void ParsePlaceholders(const std::string &text, std::vector<std::string> &names, std::string &driverText);

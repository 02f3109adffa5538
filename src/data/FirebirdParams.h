// What the Firebird server says of a prepared statement's columns and
// parameters, read through its client library, and the checks of parameter
// values that Firebird's Qt driver leaves out.
#pragma once

#include <QVariant>

#include <string>
#include <vector>

class QSqlQuery;

// One column (output) or parameter (input) of a prepared statement.
struct TFirebirdVar {
    short sqlType; // without the nullable bit
    short subType; // 1 marks a text BLOB
    short scale;
    short charSet;    // of a text or text BLOB, as stored: 0 for NONE
    std::string name; // a column's name in the result

    bool IsTextBlob() const { return subType == 1; }
    // Text of the character set NONE: the server hands over the stored
    // bytes as they are, whatever the connection's character set.
    bool IsLegacyText() const;
    bool IsLegacyTextBlob() const;
    bool IsFixedChar() const; // CHAR
};

// The server's description of a prepared statement's columns (input false)
// or parameters (input true), `count` of them, read through the client
// library, which the Qt driver has already loaded (an empty name stands for
// the default library). ESqlError with the server's text when it fails.
std::vector<TFirebirdVar> FirebirdDescribe(QSqlQuery &query, const std::string &clientLibrary, bool input, int count);
// Every column of a prepared statement.
std::vector<TFirebirdVar> FirebirdColumns(QSqlQuery &query, const std::string &clientLibrary);

// A select whose text columns of the character set NONE come as their bytes
// (as binary BLOBs, which the driver gives unchanged), so that the layer
// decodes them itself: "SELECT ... FROM (text) ..." with every other column
// as it is. ESqlError when two columns have one name (they cannot be named
// apart outside the statement).
std::string SelectLegacyTextAsBytes(const std::string &text, const std::vector<TFirebirdVar> &columns);

// Firebird's Qt driver turns a value into a parameter's server type without
// checking: a text that is no number becomes 0, a number too large for a
// SMALLINT is cut, a text that is no date becomes 17 November 1858 and any
// text is a true Boolean. CheckFirebirdValue refuses such a value with
// ESqlError, before the statement runs.
void CheckFirebirdValue(const TFirebirdVar &var, const QVariant &value, const std::string &name);

// The Firebird column types that a field's type number (Qt's typeID, the
// nullable bit included) names.
bool IsFirebirdFixedChar(int typeId); // CHAR
bool IsFirebirdSmallint(int typeId);  // SMALLINT

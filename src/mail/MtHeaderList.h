// Header lines: an ordered list of "Name: value" lines with lookup by name
// (without regard to case), unfolding on reading and folding at 78 columns on
// writing. A line beginning with a space or a TAB continues the line before it.
#pragma once

#include "MtException.h"

#include <string>
#include <vector>

// An index outside a list of the message: "List index out of bounds (%d)".
class EMtListIndexError : public EMtException
{
public:
    explicit EMtListIndexError(int index)
        : EMtException("List index out of bounds (" + std::to_string(index) + ")") {}
};

// Wraps `line` at `maxColumn`: cuts after the last break character before the
// column passes the maximum, never inside double quotes, and keeps the folds
// (`foldString`) the text holds already.
std::string WrapHeaderText(const std::string &line, const std::string &foldString,
                           const std::string &breakCharacters, int maxColumn);

// The physical lines of one header line, folded at 78 columns with "\r\n ".
// Every line after the first begins with a space or a TAB. A line break in the
// text that is not followed by a space or TAB becomes a fold, so that no part
// of the text can start a header field of its own or end the header block.
std::vector<std::string> FoldHeaderLine(const std::string &line);

class TMtHeaderList
{
public:
    static constexpr int FoldLength = 78;

    int Count() const { return static_cast<int>(m_lines.size()); }
    const std::string &operator[](int index) const;
    const std::vector<std::string> &Lines() const { return m_lines; }

    void Add(const std::string &line) { m_lines.push_back(line); }
    void Insert(int index, const std::string &line);
    void Delete(int index);
    void Clear() { m_lines.clear(); }
    void Assign(const TMtHeaderList &other) { m_lines = other.m_lines; }
    void AddStrings(const TMtHeaderList &other);

    // The first line whose name (the text before its first ":") equals `name`
    // without regard to case, or -1.
    int IndexOfName(const std::string &name) const;

    // The value of the field, with its continuation lines unfolded; "" when
    // no line has the name.
    std::string GetValue(const std::string &name) const;

    // Replaces the field in its place (or appends it) folded; an empty value
    // removes the field with its continuation lines.
    void SetValue(const std::string &name, const std::string &value);

private:
    void DeleteContinuationLines(int index);

    std::vector<std::string> m_lines;
};

/*
 * Holds a message's header as an ordered list of physical lines and converts between a field's
 * folded lines and its value. SetValue folds "Name: value" through NeutralizeLineBreaks,
 * WrapHeaderText and a split at CR LF, and puts the pieces where the field's old lines were.
 * GetValue finds the first line with the name and joins its continuation lines.
 */
#include "MtHeaderList.h"

#include "AsciiText.h"
#include "MtCoderHeader.h"


namespace {

bool IsContinuation(const std::string &line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// Every line break (CR LF, a lone CR or a lone LF) becomes CR LF, followed by
// a space unless a space or TAB follows already.
std::string NeutralizeLineBreaks(const std::string &line)
{
    if (line.find_first_of("\r\n") == std::string::npos)
        return line;
    std::string out;
    out.reserve(line.size() + 8);
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c != '\r' && c != '\n') {
            out += c;
            ++i;
            continue;
        }
        // CR LF counts as one break, and a lone CR or LF as one; e.g. "a\nb" becomes "a\r\n b",
        // while "a\r\n\tb" keeps its TAB and gets no added space.
        i += (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ? 2 : 1;
        out += "\r\n";
        if (i >= line.size() || (line[i] != ' ' && line[i] != '\t'))
            out += ' ';
    }
    return out;
}

} // namespace

std::string WrapHeaderText(const std::string &line, const std::string &foldString,
                           const std::string &breakCharacters, int maxColumn)
{
    // Positions are counted from 1, as the columns are.
    const size_t len = line.size();
    auto at = [&line](size_t p) { return line[p - 1]; };
    auto isBreak = [&breakCharacters](char c) {
        return breakCharacters.find(c) != std::string::npos;
    };
    std::string result;
    size_t pos = 1;
    long column = 1;
    size_t lineStart = 1;
    size_t lastBreak = 0;
    bool inQuotes = false;
    bool existingBreak = false;
    while (pos <= len) {
        const char c = at(pos);
        // A fold already in the text is stepped over whole and forces a cut at its last character;
        // inside quotes, neither folds nor break characters are noticed.
        if (!foldString.empty() && c == foldString[0] && !inQuotes) {
            if (line.compare(pos - 1, foldString.size(), foldString) == 0) {
                existingBreak = true;
                pos += foldString.size() - 1;
                lastBreak = pos;
            }
        } else if (isBreak(c) && !inQuotes) {
            lastBreak = pos;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
        ++pos;
        ++column;
        if (inQuotes)
            continue;
        // Cuts only at such a fold, or once the column has passed maxColumn and a break lies after
        // the segment start; text with no break point stays long rather than being cut.
        if (!(existingBreak || (column > maxColumn && lastBreak > lineStart)))
            continue;
        // Column restarts from the break; e.g. lastBreak 70 and pos 80 give column 10.
        column = static_cast<long>(pos) - static_cast<long>(lastBreak);
        // The segment keeps its break character, so a cut after a space leaves a trailing space,
        // which FoldHeaderLine trims.
        result += line.substr(lineStart - 1, lastBreak - lineStart + 1);
        if (at(pos - 1) != '"') {
            while (pos <= len && (isBreak(at(pos)) || at(pos) == '\r' || at(pos) == '\n'))
                ++pos;
        }
        // A fold from the text was copied with its segment, so only new cuts add foldString.
        if (!existingBreak && pos < len)
            result += foldString;
        lineStart = lastBreak + 1;
        lastBreak = lineStart;
        existingBreak = false;
    }
    if (lineStart <= len)
        result += line.substr(lineStart - 1);
    return result;
}

std::vector<std::string> FoldHeaderLine(const std::string &line)
{
    // Neutralizing first turns each line break in the text into an existing fold, which the wrap
    // keeps.
    const std::string wrapped =
        WrapHeaderText(NeutralizeLineBreaks(line), "\r\n ", std::string("\t ,"), TMtHeaderList::FoldLength);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = wrapped.find("\r\n", start);
        const std::string piece =
            TrimRightText(wrapped.substr(start, end == std::string::npos ? end : end - start));
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return pieces;
}

const std::string &TMtHeaderList::operator[](int index) const
{
    if (index < 0 || index >= Count())
        throw EMtListIndexError(index);
    return m_lines[static_cast<size_t>(index)];
}

void TMtHeaderList::Insert(int index, const std::string &line)
{
    if (index < 0 || index > Count())
        throw EMtListIndexError(index);
    m_lines.insert(m_lines.begin() + index, line);
}

void TMtHeaderList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EMtListIndexError(index);
    m_lines.erase(m_lines.begin() + index);
}

void TMtHeaderList::AddStrings(const TMtHeaderList &other)
{
    m_lines.insert(m_lines.end(), other.m_lines.begin(), other.m_lines.end());
}

int TMtHeaderList::IndexOfName(const std::string &name) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string &line = m_lines[i];
        const size_t colon = line.find(':');
        // Only the first match is used, so a repeated field is read and replaced through its first
        // occurrence; a line without a colon has an empty name.
        const std::string lineName = colon == std::string::npos ? std::string() : line.substr(0, colon);
        if (SameNameAscii(lineName, name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TMtHeaderList::GetValue(const std::string &name) const
{
    const int index = IndexOfName(name);
    if (index < 0)
        return "";
    const std::string &line = m_lines[static_cast<size_t>(index)];
    const size_t colon = line.find(':');
    // The value so far, trimmed, + " " + the continuation line, trimmed, for
    // every continuation line, and the whole trimmed: the trimmed pieces that
    // are not empty, joined by single spaces.
    std::string value = TrimText(colon == std::string::npos ? std::string() : line.substr(colon + 1));
    for (size_t i = static_cast<size_t>(index) + 1; i < m_lines.size() && IsContinuation(m_lines[i]); ++i) {
        const std::string piece = TrimText(m_lines[i]);
        if (piece.empty())
            continue;
        if (!value.empty())
            value += ' ';
        value += piece;
    }
    return value;
}

void TMtHeaderList::DeleteContinuationLines(int index)
{
    // Needs a valid index; the line itself stays, and only the space- or TAB-led lines after it
    // go.
    const auto first = m_lines.begin() + index + 1;
    auto last = first;
    while (last != m_lines.end() && IsContinuation(*last))
        ++last;
    m_lines.erase(first, last);
}

void TMtHeaderList::SetValue(const std::string &name, const std::string &value)
{
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) {
            DeleteContinuationLines(index);
            m_lines.erase(m_lines.begin() + index);
        }
        return;
    }
    if (index < 0) {
        // A missing field gets an empty line at the end, so adding and replacing take the same
        // path.
        m_lines.emplace_back();
        index = Count() - 1;
    }
    DeleteContinuationLines(index);
    const std::vector<std::string> pieces = FoldHeaderLine(name + ": " + value);
    if (pieces.empty()) {
        m_lines.erase(m_lines.begin() + index);
        return;
    }
    // The first piece takes the old line's place and the rest follow it directly, so the field
    // keeps its position among the others.
    m_lines[static_cast<size_t>(index)] = pieces[0];
    m_lines.insert(m_lines.begin() + index + 1, pieces.begin() + 1, pieces.end());
}

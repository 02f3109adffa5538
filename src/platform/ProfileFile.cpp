/*
 * Reads and writes INI-style profile files. The file is split into lines that each keep their own
 * line break, and every line is read as a section header, a key or blank, with names matched
 * without regard to ASCII case. Reading looks at the first section with the name, up to the next
 * header. Writing replaces the first matching key or adds one after the section's last key, then
 * writes the whole text to a temporary file and renames it over the original. A file that cannot
 * be read reads as empty, so the default is returned.
 */
#include "ProfileFile.h"

#include "AsciiText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

bool IsBlank(char c)
{
    // Only ASCII whitespace counts as blank, so other control bytes stay part of names and values.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A name or value without the blanks around it.
std::string Trim(std::string_view s)
{
    return std::string(TrimView(s, IsBlank));
}

// One physical line of the file: its text and the line break that ended it.
struct Line
{
    std::string text;
    std::string eol;
};

// What a line means: a section header, a key (with or without '='), or
// nothing (blank).
struct LineMeaning
{
    enum Kind { Blank, Section, Key } kind = Blank;
    std::string name;                 // section or key name, trimmed
    std::optional<std::string> value; // a key's value after '=', trimmed
};

LineMeaning Interpret(const std::string &raw)
{
    LineMeaning m;
    // The line is trimmed first, so "  [Mail]  " is still a header.
    const std::string line = Trim(raw);
    if (line.empty())
        return m;
    if (line.front() == '[') {
        // The last ']' closes the header: "[a]b]" names "a]b". A '[' line with no ']' falls
        // through and becomes a key named, for example, "[Mail".
        const size_t close = line.rfind(']');
        if (close != std::string::npos) {
            m.kind = LineMeaning::Section;
            m.name = Trim(line.substr(1, close - 1));
            return m;
        }
    }
    m.kind = LineMeaning::Key;
    // Splits at the first '=': "url=a=b" gives the value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        // A key with no '=' has no value, so a read of it keeps the default.
        m.name = line;
    } else {
        m.name = Trim(line.substr(0, eq));
        m.value = Trim(line.substr(eq + 1));
    }
    return m;
}

std::vector<Line> SplitLines(const std::string &content)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        // CR, LF and CR LF each end a line: "a\r\n\nb" gives "a" + CR LF, "" + LF, and "b" with no
        // break.
        const size_t brk = content.find_first_of("\r\n", pos);
        if (brk == std::string::npos) {
            // A last line without a break keeps an empty break, so writing the file back adds
            // none.
            lines.push_back({content.substr(pos), ""});
            break;
        }
        size_t next = brk + 1;
        if (content[brk] == '\r' && next < content.size() && content[next] == '\n')
            ++next;
        lines.push_back({content.substr(pos, brk - pos), content.substr(brk, next - brk)});
        pos = next;
    }
    return lines;
}

// False when the file cannot be read (missing, a folder, no permission):
// such a file reads as an empty one.
bool ReadWholeFile(const std::string &fileName, std::string &content)
{
    content.clear();
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // Partial content is dropped, so a read that fails midway acts like a missing file.
    if (!ok)
        content.clear();
    return ok;
}

// The index of the first section named `section`, if any.
std::optional<size_t> FindSection(const std::vector<Line> &lines, const std::string &section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineMeaning m = Interpret(lines[i].text);
        // Only the first section with the name counts, for reads and writes alike; later
        // duplicates are never touched.
        if (m.kind == LineMeaning::Section && SameNameAscii(m.name, section))
            return i;
    }
    return std::nullopt;
}

// Writes `content` next to the file and moves it over the file, so that a
// failed write never leaves a half-written settings file behind.
bool ReplaceFile(const std::string &fileName, const std::string &content)
{
    // The temporary file sits in the same directory, so the rename stays on one file system and
    // replaces the file in a single step.
    std::string temp = fileName + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat st {};
    // Keeps the existing file's permission bits; a new file gets 0644.
    const mode_t mode = (stat(fileName.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Flushing before the rename puts the data on disk first. fsync and close are evaluated before
    // `ok`, so they always run and the descriptor is always closed.
    ok = (fsync(fd) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = rename(temp.c_str(), fileName.c_str()) == 0;
    // On any failure the temporary file is removed and the original stays as it was.
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

std::string OneLine(std::string value)
{
    // Line breaks become spaces, so a value cannot start a new key or section.
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

} // namespace

std::string GetPrivateProfileString(const std::string &section, const std::string &key,
                                    const std::string &defaultValue, const std::string &fileName)
{
    std::string result = defaultValue;
    // Only trailing spaces are dropped from the default, not tabs.
    while (!result.empty() && result.back() == ' ')
        result.pop_back();

    std::string content;
    if (ReadWholeFile(fileName, content)) {
        const std::vector<Line> lines = SplitLines(content);
        if (const auto start = FindSection(lines, section)) {
            for (size_t i = *start + 1; i < lines.size(); ++i) {
                const LineMeaning m = Interpret(lines[i].text);
                if (m.kind == LineMeaning::Section)
                    break;
                if (m.kind == LineMeaning::Key && SameNameAscii(m.name, key)) {
                    if (m.value)
                        result = *m.value;
                    break;
                }
            }
        }
        const size_t n = result.size();
        // Stripping applies to the default too, whenever the file was read: "'abc'" gives abc,
        // while "\"a'" and a lone quote stay as they are.
        if (n >= 2 && (result[0] == '"' || result[0] == '\'') && result[n - 1] == result[0])
            result = result.substr(1, n - 2);
    }
    // Cut to kProfileValueBufferSize - 1 bytes, which is what a buffer of that size holds with
    // room left for a terminating zero.
    if (result.size() > kProfileValueBufferSize - 1)
        result.resize(kProfileValueBufferSize - 1);
    return result;
}

bool WritePrivateProfileString(const std::string &section, const std::string &key,
                               const std::string &value, const std::string &fileName)
{
    std::string content;
    struct stat st {};
    // A missing file is written as new, but a file that exists and cannot be read makes the write
    // fail rather than replace it with nearly empty content.
    if (stat(fileName.c_str(), &st) == 0 && !ReadWholeFile(fileName, content))
        return false;

    std::vector<Line> lines = SplitLines(content);
    // New lines take the file's own line break; a new file gets CR LF.
    std::string eol = "\r\n";
    for (const Line &l : lines)
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }
    const std::string keyLine = key + "=" + OneLine(value);

    const auto start = FindSection(lines, section);
    if (!start) {
        // A new section goes at the end; a last line with no break gets one first, so the header
        // starts on its own line.
        if (!lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        lines.push_back({"[" + section + "]", eol});
        lines.push_back({keyLine, eol});
    } else {
        // insertAt moves past each key, so a new key follows the section's last key and comes
        // before any blank lines: with "[S]", "a=1", "", "[T]" it goes in at index 2.
        size_t insertAt = *start + 1;
        bool replaced = false;
        for (size_t i = *start + 1; i < lines.size(); ++i) {
            const LineMeaning m = Interpret(lines[i].text);
            if (m.kind == LineMeaning::Section)
                break;
            if (m.kind == LineMeaning::Key) {
                if (SameNameAscii(m.name, key)) {
                    // The existing line keeps the name as spelled in the file and its own line
                    // break.
                    lines[i].text = m.name + "=" + OneLine(value);
                    replaced = true;
                    break;
                }
                insertAt = i + 1;
            }
        }
        if (!replaced) {
            if (lines[insertAt - 1].eol.empty())
                lines[insertAt - 1].eol = eol;
            lines.insert(lines.begin() + static_cast<long>(insertAt), Line{keyLine, eol});
        }
    }

    std::string out;
    for (const Line &l : lines)
        out += l.text + l.eol;
    return ReplaceFile(fileName, out);
}

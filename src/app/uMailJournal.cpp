/*
 * Keeps the journal as an append-only descriptor plus an in-memory list of unmarked "sent" records
 * for every database in the file. The constructor replays the file line by line: a later "sent" or
 * "marked" with the same database and id replaces or removes the earlier record. RecordSent
 * appends and syncs the line before adding the record to the list. RecordMarked drops the record,
 * then either empties the file, rewrites it without this database's lines, or appends a "marked"
 * line. Escape and Unescape keep TAB and line breaks out of fields, so SplitFields can cut on TAB.
 */
#include "uMailJournal.h"

#include "AsciiText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace {

const char *const kJournalErrorText = "Дневникът на изпратените писма %s не може да бъде %s: %s";

// Doubles each backslash and turns TAB, CR and LF into two-character escapes, so no field ever
// contains the separator or a line end.
std::string Escape(const std::string &field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape: a backslash takes the next character, mapping t, r and n to TAB, CR and LF, and
// any other character to itself, so a double backslash gives one; a lone backslash at the end is
// kept.
std::string Unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Empty fields are kept: "a\t\tb" gives a, an empty field and b, and an empty line gives one empty
// field. The views point into `line`.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// from_chars takes an optional minus and digits only, and the whole text must be used, so " 12",
// "+12", "12x" and values beyond int's range all fail.
bool ParseId(std::string_view text, int &id)
{
    const char *end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, id);
    return !text.empty() && error == std::errc() && ptr == end;
}

} // namespace

std::string MailJournalFileName()
{
    return std::filesystem::current_path().string() + "/DvkPlxMail.journal";
}

TMailJournal::TMailJournal(std::string fileName, std::string database)
    : m_fileName(std::move(fileName)), m_database(std::move(database))
{
    // Checked before open creates the file and without following a link; this decides below
    // whether the folder must be synced for a new name.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(m_fileName));
    // O_APPEND puts every write at the end; O_NOFOLLOW makes open fail when the name is a symbolic
    // link.
    m_fd = ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd == -1)
        Fail("отворен");
    struct stat info{};
    // Anything but a regular file, such as a FIFO or device at that name, is refused, with EINVAL
    // reported as the cause.
    if (::fstat(m_fd, &info) == -1 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        errno = EINVAL;
        Fail("отворен");
    }
    if (!existed) {
        // The new name must outlive a crash as well as the records in it.
        const std::string folder = std::filesystem::path(m_fileName).parent_path().string();
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir != -1) {
            ::fsync(dir);
            ::close(dir);
        }
    }

    std::string content;
    char buffer[65536];
    for (;;) {
        // pread at offset content.size() reads from the start whatever the descriptor's position;
        // EINTR retries the same read.
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (n == -1 && errno == EINTR)
            continue;
        if (n == -1)
            Fail("прочетен");
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        if (end == std::string::npos)
            break; // a line cut short by a crash
        const std::vector<std::string_view> fields =
            SplitFields(std::string_view(content).substr(start, end - start));
        start = end + 1;
        int id = 0;
        // Lines with fewer than three fields or an unreadable id are skipped, as are unknown kinds
        // and kinds with the wrong field count.
        if (fields.size() < 3 || !ParseId(fields[1], id))
            continue;
        const std::string database = Unescape(fields[2]);
        const auto same = [&](const Record &r) { return r.entry.id == id && r.database == database; };
        // A repeated "sent" replaces the earlier record and moves it to the end: "sent 7", "marked
        // 7", "sent 7" leaves one record for 7.
        if (fields[0] == "sent" && fields.size() == 5) {
            m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), same), m_pending.end());
            m_pending.push_back({database, {id, Unescape(fields[3]), Unescape(fields[4])}});
        } else if (fields[0] == "marked" && fields.size() == 3) {
            m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), same), m_pending.end());
        }
    }
}

TMailJournal::~TMailJournal()
{
    if (m_fd != -1)
        ::close(m_fd);
}

void TMailJournal::Fail(const char *what) const
{
    // The message uses errno as it is at the call, so callers set or keep errno before calling.
    throw EMailJournalError(FormatText(kJournalErrorText, m_fileName.c_str(), what, std::strerror(errno)));
}

std::vector<TJournalEntry> TMailJournal::Pending() const
{
    // Records of other databases stay in m_pending only so that Rewrite can keep them in the file.
    std::vector<TJournalEntry> entries;
    for (const Record &record : m_pending)
        if (record.database == m_database)
            entries.push_back(record.entry);
    return entries;
}

bool TMailJournal::IsPending(int id) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const Record &r) { return r.entry.id == id && r.database == m_database; });
}

void TMailJournal::Append(const std::string &line, bool durable)
{
    size_t done = 0;
    while (done < line.size()) {
        // Partial writes continue from `done`; an interrupted write is retried.
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n == -1 && errno == EINTR)
            continue;
        if (n == -1)
            Fail("записан");
        done += static_cast<size_t>(n);
    }
    if (durable && ::fdatasync(m_fd) == -1)
        Fail("записан");
}

void TMailJournal::RecordSent(const TJournalEntry &entry)
{
    // The line reaches the disk before the record joins the list; if Append throws, the list is
    // unchanged.
    Append(SentLine(m_database, entry), true);
    m_pending.push_back({m_database, entry});
}

void TMailJournal::RecordMarked(int id)
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Record &r) { return r.entry.id == id && r.database == m_database; }),
                    m_pending.end());
    // Nothing of this database waits any more: the file keeps only the
    // records of others, most often none. Should the machine stop before
    // this reaches the disk, the records come back and find their rows
    // marked, which changes nothing.
    if (m_pending.empty()) {
        // An empty list means no record of any database is left; with O_APPEND, later writes go to
        // the new end.
        if (::ftruncate(m_fd, 0) == -1)
            Fail("изчистен");
        return;
    }
    // Example: with A:5 and B:9 pending, marking A:5 leaves only B, so the file is rewritten with
    // one "sent" line for B:9.
    if (!HasOwnPending())
        Rewrite();
    else
        Append("marked\t" + std::to_string(id) + "\t" + Escape(m_database) + "\n", false);
}

bool TMailJournal::HasOwnPending() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Record &r) { return r.database == m_database; });
}

std::string TMailJournal::SentLine(const std::string &database, const TJournalEntry &entry)
{
    return "sent\t" + std::to_string(entry.id) + "\t" + Escape(database) + "\t" + Escape(entry.sender) + "\t" +
           Escape(entry.recipients) + "\n";
}

void TMailJournal::Rewrite()
{
    // The records that wait go to a new file, on the disk before it takes
    // the journal's name: a stop at any moment leaves the old file or the
    // new one whole.
    std::string content;
    for (const Record &record : m_pending)
        content += SentLine(record.database, record.entry);
    const std::string temporary = m_fileName + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1)
        Fail("записан");
    // A single write; any short write counts as a failure.
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                         ::fdatasync(fd) == 0;
    // Saved because close may change errno before it is reported.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), m_fileName.c_str()) == -1) {
        errno = written ? errno : error;
        Fail("записан");
    }
    ::close(m_fd);
    // Reopened because the rename replaced the file the old descriptor pointed to; without this,
    // appends would go to the replaced file.
    m_fd = ::open(m_fileName.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd == -1)
        Fail("отворен");
}

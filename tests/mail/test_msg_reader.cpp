// An independent reader agrees: messages written by the writer are parsed by
// Python's standard email package, and the decoded From display name, Subject
// and To addresses equal the original texts.
#include "MsgTestSupport.h"
#include "MtMessageClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests fail at once if this interpreter is not executable.
const char *const kPython = "/usr/bin/python3";

// Prints the decoded fields as "key x<hex of UTF-8> ...", one per line.
const char *const kReaderScript = R"PY(
import sys, email, email.policy
data = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(data, policy=email.policy.default)
def h(s):
    return 'x' + str(s).encode('utf-8').hex()
out = []
# A value folded right after "Name:" keeps the fold's blank in front when
# this reader unfolds it; other readers drop it. Leading blanks are not text.
out.append('subject ' + h(str(msg['Subject']).lstrip(' \t')))
for a in msg['From'].addresses:
    out.append('from ' + h(a.display_name) + ' ' + h(a.addr_spec))
for a in msg['To'].addresses:
    out.append('to ' + h(a.display_name) + ' ' + h(a.addr_spec))
out.append('bcc ' + ('none' if msg['Bcc'] is None else h(msg['Bcc'])))
out.append('headers ' + h(','.join(msg.keys())))
defects = list(msg.defects)
for key in ('Subject', 'From', 'To'):
    defects += list(msg[key].defects)
out.append('defects ' + h(';'.join(type(d).__name__ for d in defects)))
out.append('body ' + h(msg.get_content()))
print('\n'.join(out))
)PY";

// Index 0 holds the 'x' marker, so pairs are read from index 1. "x4869" gives "Hi", and a bare "x"
// gives an empty string; the marker means an empty value still forms a token when the output is
// split on blanks.
std::string FromHex(const std::string &token)
{
    std::string bytes;
    for (size_t i = 1; i + 1 < token.size(); i += 2)
        bytes += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return bytes;
}

using Names = std::vector<std::pair<std::string, std::string>>; // display name, address

// The fields the script prints, decoded back to bytes.
struct Reading
{
    std::string subject;
    Names from, to;
    std::string bcc, headers, defects, body;
};

std::string WriteTempFile(const std::string &content, const char *suffix)
{
    std::string path = testing::TempDir() + "msg_reader_XXXXXX" + suffix;
    // mkstemps needs a writable, NUL-ended buffer; it replaces the six X's and leaves the suffix,
    // whose length it is given.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0)
        throw std::runtime_error("mkstemps failed");
    close(fd);
    path = buffer.data();
    // The descriptor is closed and the file reopened by path in binary mode, so CRLF bytes are
    // written unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Runs the script on the file and collects its standard output. A non-zero exit is reported but
// parsing still runs, and if popen fails the output stays empty, leaving every field empty for the
// checks to catch. Both temporary files are removed either way.
Reading ReadWithPython(const std::string &wireText)
{
    const std::string script = WriteTempFile(kReaderScript, ".py");
    const std::string message = WriteTempFile(wireText, ".eml");
    const std::string command = std::string(kPython) + " " + script + " " + message;
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe != nullptr) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << "reader failed";
    }
    std::remove(script.c_str());
    std::remove(message.c_str());

    Reading r;
    std::istringstream lines(output);
    std::string key, a, b;
    // Each line is a key and one hex token; only "from" and "to" carry a second token. A missing
    // Bcc arrives as the literal "none" and is kept as is.
    while (lines >> key >> a) {
        if (key == "from" || key == "to") {
            lines >> b;
            (key == "from" ? r.from : r.to).emplace_back(FromHex(a), FromHex(b));
        } else if (key == "subject") {
            r.subject = FromHex(a);
        } else if (key == "bcc") {
            r.bcc = a == "none" ? a : FromHex(a);
        } else if (key == "headers") {
            r.headers = FromHex(a);
        } else if (key == "defects") {
            r.defects = FromHex(a);
        } else if (key == "body") {
            r.body = FromHex(a);
        }
    }
    return r;
}

struct ReaderCase
{
    std::string fromName;
    std::string subject;
    std::string recipients;
    Names to;
    // Empty means the reader must return the original text unchanged.
    std::string readSubject = ""; // when the reader shows the subject otherwise
    std::string readFromName = "";
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << CaseLabel(c.subject);
}

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, PythonEmailPackageDecodesWhatWeWrote)
{
    ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is needed for this test";
    const ReaderCase &c = GetParam();
    ScopedTimeZone zone("EET-2");
    TMtMessage message;
    message.From.SetName(c.fromName);
    message.From.SetAddress("pellax@example.com");
    message.Recipients.SetAddressesText(c.recipients);
    message.CharSet = "utf-8";
    message.ContentType = "text/html";
    message.AddRawHeader("User-Agent: Microsoft Outlook Express 6.00.2900.2180");
    // Forces 8-bit transfer, B encoding and utf-8 for every encoded word the writer makes.
    message.OnInitializeISO = [](TTransfer &transfer, char &letter, std::string &charSet) {
        transfer = TTransfer::bit8;
        letter = 'B';
        charSet = "utf-8";
    };
    message.Subject = c.subject;
    message.SetBodyText("<p>Плащане</p>\r\n<p>done</p>");
    RecordingWriter writer;
    writer.WriteMessage(message, false);

    const Reading r = ReadWithPython(writer.WireText());
    EXPECT_EQ(r.from, (Names{{c.readFromName.empty() ? c.fromName : c.readFromName, "pellax@example.com"}}));
    EXPECT_EQ(r.subject, c.readSubject.empty() ? c.subject : c.readSubject);
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(r.bcc, "none");
    EXPECT_EQ(r.defects, "");
    // The reader must see exactly these fields in this order, so To and the Bcc text of the
    // injection cases never appear as fields of their own.
    EXPECT_EQ(r.headers, "User-Agent,From,Subject,To,Content-Type,Date,X-Priority,X-Library");
    // The last body line comes back with its own CRLF.
    EXPECT_EQ(r.body, "<p>Плащане</p>\r\n<p>done</p>\r\n");
}

// A body with a line too long for SMTP goes quoted-printable; the reader
// decodes it to exactly the text we had: "=" signs, blanks at line ends,
// leading dots, Cyrillic and an empty line included.
TEST(ReaderCheck, QuotedPrintableBodyDecodesToTheOriginalText)
{
    ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is needed for this test";
    // The leading dot and the tabs and blanks before line ends test dot handling and blanks at
    // line ends; the loop runs past 3000 characters.
    std::string longLine = ".<p style=\"x\">";
    while (longLine.size() < 3000)
        longLine += "Плащане по договор № 15 = 100 лв. \t ";
    const std::string body = "<html> \r\n" + longLine + "\r\n\r\n.\r\n</html>";
    TMtMessage message;
    message.From.SetAddress("pellax@example.com");
    message.Recipients.SetAddressesText("a@example.com");
    message.Subject = "Long line";
    message.CharSet = "utf-8";
    message.ContentType = "text/html";
    message.SetBodyText(body);
    RecordingWriter writer;
    writer.WriteMessage(message, false);

    // What the server keeps of the data: the lines with doubled dots undone.
    std::string kept;
    // Undoes dot doubling the way a receiving server does, removing one dot from each line that
    // starts with a dot.
    for (const std::string &line : writer.Lines)
        kept += (line[0] == '.' ? line.substr(1) : line) + "\r\n";
    const Reading r = ReadWithPython(kept);
    EXPECT_EQ(r.defects, "");
    EXPECT_EQ(r.body, body + "\r\n");
}

// Recipient lists use commas or a semicolon, names carry escaped quotes and a backslash, and long
// subjects fold over several encoded words. The last two rows expect the joined text that the
// reader shows.
INSTANTIATE_TEST_SUITE_P(
    ReaderCheck, ReaderTable,
    ::testing::Values(
        // Cyrillic, long enough to fold over several encoded words.
        ReaderCase{"Дорвик",
                   "Напомняне за плащане по договор № 15 от първи март две хиляди двадесет и четвърта година",
                   "\"Doe, John\" <john@example.com>, Иван Петров <ivan@example.org>",
                   {{"Doe, John", "john@example.com"}, {"Иван Петров", "ivan@example.org"}}},
        // Latin-1 letters in UTF-8.
        ReaderCase{"José Müller",
                   "Réunion über Straße: café crème brûlée, façade naïve, jalapeño piñata, garçon déjà vu",
                   "\"Müller, Hans\" <h@example.com>; a@example.com",
                   {{"Müller, Hans", "h@example.com"}, {"", "a@example.com"}}},
        // Mixed ASCII, Cyrillic and signs, with quoted names that need escapes.
        ReaderCase{"Дорвик",
                   "ORDER 123 «X» PLASANE PO DOGOWOR № 15 for contract of Smith, John and the rest of the words",
                   "\"Tom \\\"T\\\" O\\\\Brien\" <t@example.com>, \"Smith, John\" <j@example.com>",
                   {{"Tom \"T\" O\\Brien", "t@example.com"}, {"Smith, John", "j@example.com"}}},
        // A subject from the database that tries to add a field of its own.
        // The line break became a fold: the text stays in the subject.
        ReaderCase{"Дорвик", "Hi\r\nBcc: x@example.com", "a@example.com", {{"", "a@example.com"}},
                   "Hi Bcc: x@example.com"},
        ReaderCase{"Evil\r\nBcc: y@example.com", "a\r\n\r\nb", "a@example.com", {{"", "a@example.com"}},
                   "a b", "Evil Bcc: y@example.com"}));

} // namespace

/*
 * Writes a message onto the connection as header lines, an empty line and body lines, all through
 * WriteLine. The body goes out as quoted-printable, ISO-2022-JP or unchanged, and every line that
 * begins with "." gets one more.
 */
#include "MtMessageClient.h"

#include "MtCoderMIME.h"

void TMtMessageClient::WriteMessage(const TMtMessage &message, bool headersOnly)
{
    // No header block is built here, only RawHeaders, so no Date or other generated field appears.
    if (message.NoEncode) {
        for (const std::string &line : message.RawHeaders.Lines())
            WriteLine(line);
        WriteLine("");
        // The body goes out as it is, apart from the extra "." that keeps a
        // line beginning with "." from ending the data early.
        if (!headersOnly)
            for (const std::string &line : message.Body)
                WriteBodyLine(line);
        return;
    }
    WriteHeader(message);
    WriteLine("");
    if (!headersOnly)
        WriteBody(message);
}

void TMtMessageClient::WriteHeader(const TMtMessage &message)
{
    const std::unique_ptr<TMtHeaderList> header = message.BuildHeaderList();
    for (const std::string &line : header->Lines())
        WriteLine(line);
}

void TMtMessageClient::WriteBody(const TMtMessage &message)
{
    const TMtHeaderCharset answer = ChooseHeaderCharset();
    // StartWork and FinishWork stay paired: the catch ends the work before the error passes on.
    StartWork(wmWrite);
    try {
        ReportStatus(hsStatusText, "Encoding text");
        if (message.BodyQuotedPrintable()) {
            for (const std::string &line : message.Body)
                for (const std::string &encoded : EncodeQuotedPrintableLine(line))
                    WriteBodyLine(encoded);
        } else if (answer.Transfer == TTransfer::iso2022jp) {
            for (const std::string &line : message.Body) {
                const std::string converted = ConvertToIso2022jp(line);
                // The dot test looks at the line before conversion, not at the converted text.
                WriteLine(!line.empty() && line[0] == '.' ? "." + converted : converted);
            }
        } else {
            WriteBodyLines(message);
        }
    } catch (...) {
        FinishWork(wmWrite);
        throw;
    }
    FinishWork(wmWrite);
}

void TMtMessageClient::WriteBodyLines(const TMtMessage &message)
{
    for (const std::string &line : message.Body)
        WriteBodyLine(line);
}

void TMtMessageClient::WriteBodyLine(const std::string &line)
{
    // "." becomes ".." and ".x" becomes "..x".
    if (!line.empty() && line[0] == '.')
        WriteLine("." + line);
    else
        WriteLine(line);
}

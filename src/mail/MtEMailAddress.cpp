/*
 * Parses and renders addresses and address lists. TMtEMailAddressItem::SetText splits one address
 * text into name and address with a state machine over delimiter characters.
 * TMtEMailAddressList::SetAddressesText cuts a list at "," and ";", dropping group names before
 * ":", and feeds each piece to a new item. Text and AddressText render for display, quoting where
 * needed. FormatAddressForHeader renders for headers and encodes names that hold 8-bit or control
 * bytes through EncodeHeaderValue.
 */
#include "MtEMailAddress.h"

#include "AsciiText.h"

#include <string_view>

const char *const kMtAddressSpecials = "()<>@,;:\\\".[]";

namespace {

const std::string_view kLocalPartChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";

bool IsLocalPartChar(char c)
{
    return kLocalPartChars.find(c) != std::string_view::npos;
}

bool HasEightBitOrControl(const std::string &s)
{
    for (char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || b >= 127)
            return true;
    }
    return false;
}

// The text with a "\" put before every "\" and every '"'.
std::string EscapeQuoted(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

// --- one address ---------------------------------------------------------

std::string TMtEMailAddressItem::AddressText() const
{
    if (m_address.empty())
        return m_name.empty() ? "" : "<>";
    // The last "@" splits the local part from the domain; the domain keeps its "@".
    const size_t at = m_address.rfind('@');
    if (at == std::string::npos)
        return m_name.empty() ? "" : "<>";
    const std::string local = m_address.substr(0, at);
    const std::string domain = m_address.substr(at);
    size_t bad = 0;
    while (bad < local.size() && IsLocalPartChar(local[bad]))
        ++bad;
    if (bad == local.size() || local[bad] == '.')
        return m_name.empty() ? local + domain : "<" + local + domain + ">";
    return "<\"" + EscapeQuoted(local) + "\"" + domain + ">";
}

std::string TMtEMailAddressItem::Text() const
{
    // A name equal to UpperAscii of the address counts as no name.
    if (m_name.empty() || m_name == UpperAscii(m_address))
        return AddressText();
    bool plain = true;
    for (char c : m_name)
        if (c != ' ' && !IsLocalPartChar(c)) {
            plain = false;
            break;
        }
    if (plain)
        return m_name + " " + AddressText();
    return "\"" + EscapeQuoted(m_name) + "\" " + AddressText();
}

void TMtEMailAddressItem::SetText(const std::string &text)
{
    m_address.clear();
    m_name.clear();
    const std::string input = TrimText(text);
    if (input.empty())
        return;
    if (input.find_first_of("(\"< @\t") == std::string::npos) {
        m_address = input;
        return;
    }

    std::string_view rest(input);
    int depth = 0;
    bool inAddress = false, inAngle = false, inQuotes = false, afterAt = false;
    while (true) {
        const char *set;
        if (depth > 0)
            set = "()\\";
        else if (inQuotes)
            set = "\"\\";
        else if (afterAt && inAngle)
            set = ".>(";
        else if (afterAt)
            set = ".( ";
        else if (inAddress)
            set = "\"(@>";
        else
            set = "(\"< @\t";
        const size_t p = rest.find_first_of(set);
        if (p == std::string_view::npos)
            break;
        const char c = rest[p];
        const std::string_view before = rest.substr(0, p);
        switch (c) {
        case ' ':
        case '\t':
            if (p > 0) {
                if (afterAt)
                    m_address += TrimText(before);
                else
                    m_name += std::string(before) + c;
            }
            rest.remove_prefix(p + 1);
            break;
        case '(':
            ++depth;
            if (p > 0) {
                if (inAddress)
                    m_address += TrimText(before);
                else if (depth == 1)
                    m_name += before;
            }
            rest.remove_prefix(p + 1);
            break;
        case ')':
            --depth;
            rest.remove_prefix(p + 1);
            break;
        case '"':
            if (inQuotes) {
                (inAngle ? m_address : m_name) += TrimText(before);
                rest.remove_prefix(p + 1);
                inQuotes = false;
            } else {
                inQuotes = true;
                rest.remove_prefix(1);
            }
            break;
        case '<':
            m_name += before;
            m_name = TrimText(m_name);
            inAngle = true;
            inAddress = true;
            rest.remove_prefix(p + 1);
            break;
        case '>':
            inAddress = false;
            afterAt = false;
            m_address += TrimText(before);
            rest.remove_prefix(p + 1);
            break;
        case '@':
            afterAt = true;
            if (!inAddress) {
                // An "@" after a closed bracketed address is an error. A first "@" outside
                // brackets starts the address, taking the text before it as the local part.
                if (inAngle)
                    throw EMtEmailParseError("@ Outside address");
                inAddress = true;
            }
            m_address += rest.substr(0, p + 1);
            rest.remove_prefix(p + 1);
            break;
        case '.':
            if (inAngle) {
                m_address += TrimText(before) + ".";
                rest.remove_prefix(p + 1);
                rest = TrimLeftView(rest);
            } else {
                m_address += rest.substr(0, p + 1);
                rest.remove_prefix(p + 1);
            }
            break;
        case '\\': {
            const bool hasNext = p + 1 < rest.size();
            // Inside quotes, a quoted pair adds the escaped character literally. Outside quotes,
            // which is only inside a comment, the pair is dropped.
            if (inQuotes) {
                std::string &target = inAddress ? m_address : m_name;
                target += before;
                if (hasNext)
                    target += rest[p + 1];
            }
            rest.remove_prefix(hasNext ? p + 2 : p + 1);
            break;
        }
        }
    }
    // An address without angle brackets ends at the end of the text, so the rest after the last
    // delimiter is its last label.
    if (inAddress && !inAngle)
        m_address += TrimText(rest);
}

// --- address list --------------------------------------------------------

TMtEMailAddressItem &TMtEMailAddressList::Add()
{
    // Items are held by unique_ptr, so references returned by Add and Items stay valid while more
    // items are added.
    m_items.push_back(std::make_unique<TMtEMailAddressItem>());
    return *m_items.back();
}

TMtEMailAddressItem &TMtEMailAddressList::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EMtListIndexError(index);
    return *m_items[static_cast<size_t>(index)];
}

const TMtEMailAddressItem &TMtEMailAddressList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EMtListIndexError(index);
    return *m_items[static_cast<size_t>(index)];
}

void TMtEMailAddressList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EMtListIndexError(index);
    m_items.erase(m_items.begin() + index);
}

std::string TMtEMailAddressList::AddressesText() const
{
    std::string out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += m_items[i]->Text();
    }
    return out;
}

TMtEMailAddressItem &TMtEMailAddressList::AddParsed(const std::string &text)
{
    // The item is added before parsing, so on EMtEmailParseError it stays in the list with what it
    // had parsed.
    TMtEMailAddressItem &item = Add();
    item.SetText(text);
    return item;
}

void TMtEMailAddressList::DropIfEmpty()
{
    // Expects an item just added by AddParsed. A piece that renders as nothing or as "<>" is
    // removed.
    const std::string text = TrimText(m_items.back()->Text());
    if (text.empty() || text == "<>")
        m_items.pop_back();
}

void TMtEMailAddressList::SetAddressesText(const std::string &text)
{
    m_items.clear();
    if (TrimText(text).empty())
        return;
    if (text.find_first_of(":;(\", \t") == std::string::npos) {
        AddParsed(TrimLeftText(text));
        return;
    }

    std::string_view rest(text);
    std::string pending;
    int depth = 0;
    bool inQuotes = false;
    while (true) {
        // Inside comments and quotes, "," and ";" are not searched for, so they stay part of the
        // item.
        const char *set = depth > 0 ? "(\\)" : inQuotes ? "\"\\" : ":;(\", \t";
        const size_t p = rest.find_first_of(set);
        if (p == std::string_view::npos)
            break;
        const char c = rest[p];
        switch (c) {
        case ' ':
        case '\t':
        case '(':
        case ')':
        case '"':
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == '"')
                inQuotes = !inQuotes;
            // These characters stay in the pending text. Depth and quote state only change which
            // delimiters the next search looks for.
            pending += rest.substr(0, p + 1);
            rest.remove_prefix(p + 1);
            break;
        case ':':
            rest.remove_prefix(p + 1);
            pending.clear();
            break;
        case ';':
            pending += rest.substr(0, p);
            // A blank pending text is emptied as well: it would only be
            // trimmed off the next item.
            if (!TrimText(pending).empty())
                AddParsed(TrimLeftText(pending));
            pending.clear();
            rest.remove_prefix(p + 1);
            break;
        case ',':
            pending += rest.substr(0, p);
            // Empty pieces, such as the one between ",,", are dropped after parsing.
            AddParsed(pending);
            DropIfEmpty();
            pending.clear();
            rest.remove_prefix(p + 1);
            break;
        case '\\': {
            // A "\" keeps the next character with it, so an escaped delimiter is not taken as one.
            const size_t through = p + 2 <= rest.size() ? p + 2 : p + 1;
            pending += rest.substr(0, through);
            rest.remove_prefix(through);
            break;
        }
        }
    }
    // The text after the last delimiter forms the final item.
    if (!TrimText(pending).empty() || !TrimText(rest).empty()) {
        pending += rest;
        AddParsed(TrimLeftText(pending));
        DropIfEmpty();
    }
}

// --- header values -------------------------------------------------------

std::string FormatAddressForHeader(const TMtEMailAddressItem &item, char letter, TTransfer transfer,
                                   const std::string &charSet)
{
    if (item.Name().empty())
        return item.Address();
    std::string namePart;
    // Names without 8-bit or control bytes are always quoted here, unlike Text, which leaves plain
    // names bare. Encoded names are given kMtAddressSpecials, so a "," in the name is encoded, as
    // "=2C" with Q.
    if (HasEightBitOrControl(item.Name()))
        namePart = EncodeHeaderValue(item.Name(), kMtAddressSpecials, letter, transfer, charSet);
    else
        namePart = "\"" + EscapeQuoted(item.Name()) + "\"";
    return namePart + " <" + item.Address() + ">";
}

std::string FormatAddressListForHeader(const TMtEMailAddressList &list, char letter,
                                       TTransfer transfer, const std::string &charSet)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0)
            out += ", ";
        out += FormatAddressForHeader(list.Items(i), letter, transfer, charSet);
    }
    return out;
}

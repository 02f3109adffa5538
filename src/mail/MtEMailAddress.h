// Addresses: one address with its display name, an ordered list of them, the
// parsing of address-list strings and their rendering as text and as the
// values of "From", "To", "Cc", "Reply-To" and "Disposition-Notification-To".
#pragma once

#include "MtCoderHeader.h"
#include "MtException.h"
#include "MtHeaderList.h"

#include <memory>
#include <string>
#include <vector>

// An address text that cannot be parsed.
class EMtEmailParseError : public EMtException
{
public:
    using EMtException::EMtException;
};

// The 13 address specials: ( ) < > @ , ; : \ " . [ ]
extern const char *const kMtAddressSpecials;

class TMtEMailAddressItem
{
public:
    TMtEMailAddressItem() = default;
    TMtEMailAddressItem(std::string address, std::string name)
        : m_address(std::move(address)), m_name(std::move(name)) {}

    const std::string &Address() const { return m_address; }
    void SetAddress(const std::string &address) { m_address = address; }
    const std::string &Name() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }

    // The address alone in display form.
    std::string AddressText() const;

    // The display text: the address with its name, quoted where needed.
    std::string Text() const;
    // Parses an address text into Address and Name (both cleared first).
    // Raises EMtEmailParseError "@ Outside address" for an "@" after a closed
    // address in angle brackets; Address and Name then keep what was parsed.
    void SetText(const std::string &text);

private:
    std::string m_address;
    std::string m_name;
};

class TMtEMailAddressList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    // EMtListIndexError for an index outside the list.
    TMtEMailAddressItem &Items(int index);
    const TMtEMailAddressItem &Items(int index) const;
    TMtEMailAddressItem &Add();
    void Delete(int index);
    void Clear() { m_items.clear(); }

    // The Text of every item joined by ", ".
    std::string AddressesText() const;
    // Replaces the items by those of a list string separated by "," or ";".
    // On EMtEmailParseError the items before the failing one stay, and the
    // failing item keeps what it had parsed.
    void SetAddressesText(const std::string &text);

private:
    TMtEMailAddressItem &AddParsed(const std::string &text);
    void DropIfEmpty();

    std::vector<std::unique_ptr<TMtEMailAddressItem>> m_items;
};

// The header value of one address: the address alone without a name, else the
// name (encoded when it holds a byte below 32 or of 127 and above, quoted
// otherwise) followed by " <" address ">".
std::string FormatAddressForHeader(const TMtEMailAddressItem &item, char letter, TTransfer transfer,
                                   const std::string &charSet);

// The header values of the list's items joined by ", ".
std::string FormatAddressListForHeader(const TMtEMailAddressList &list, char letter,
                                       TTransfer transfer, const std::string &charSet);

// Fuzz target: EncodeHeaderValue with both forms and the address specials,
// then folding through the header list. Encoded words stay within 75
// characters, and every physical line after the first continues the field.
#include "FuzzCheck.h"
#include "MtCoderHeader.h"
#include "MtEMailAddress.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckEncodedWords(const std::string &encoded, const std::string &prefix)
{
    size_t start = 0;
    while ((start = encoded.find(prefix, start)) != std::string::npos) {
        const size_t end = encoded.find("?=", start + prefix.size());
        if (end == std::string::npos)
            std::abort();
        if (end + 2 - start > 75)
            std::abort();
        start = end + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    const std::string value(reinterpret_cast<const char *>(data + 1), size - 1);
    const char letters[] = {'B', 'Q', 'q', '8'};
    const char letter = letters[control & 3];
    const std::string specials = (control & 4) ? kMtAddressSpecials : "";
    const TTransfer transfer = (control & 8) ? TTransfer::iso2022jp : TTransfer::bit8;

    const std::string encoded = EncodeHeaderValue(value, specials, letter, transfer, "utf-8");
    // Words of the value that look like encoded words are copied as they are;
    // check the limit only where the value cannot hold such text.
    if (letter != '8' && value.find("=?") == std::string::npos)
        CheckEncodedWords(encoded, std::string("=?utf-8?") + letter + "?");

    CheckFoldedField("Subject", encoded);
    CheckFoldedField("X-Raw", value);
    return 0;
}

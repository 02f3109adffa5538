// Fuzz target: the address-list parser, the display texts and the header
// rendering of the parsed items. Any input either parses or fails with
// EMtEmailParseError "@ Outside address"; the rendered "To" value never
// yields a line that leaves its field.
#include "MtEMailAddress.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    TMtEMailAddressList list;
    try {
        list.SetAddressesText(text);
    } catch (const EMtEmailParseError &e) {
        if (e.Message() != "@ Outside address")
            std::abort();
    }
    const std::string display = list.AddressesText();
    for (int i = 0; i < list.Count(); ++i) {
        const TMtEMailAddressItem &item = list.Items(i);
        (void)item.AddressText();
        TMtEMailAddressItem again;
        try {
            again.SetText(item.Text());
        } catch (const EMtEmailParseError &e) {
            if (e.Message() != "@ Outside address")
                std::abort();
        }
    }
    CheckFoldedField("To", FormatAddressListForHeader(list, 'B', TTransfer::bit8, "utf-8"));
    CheckFoldedField("X-Display", display);
    return 0;
}

// Settings that the Pellax system keeps in its database, one BLOB per setting
// number and user in table blobsettings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

class BlobSettings
{
public:
    BlobSettings() = delete;

    // Appends the content of the setting (the first row's bs_blob; nothing
    // for no row or a null value) to the stream; returns the stream's size.
    static std::int64_t LoadSettingStream(std::int16_t setting, std::int32_t user, QIODevice &stream);
    // Replaces the lines of `list` with the setting's text: Windows-1251
    // bytes, ended by a zero byte, cut into lines at CR LF, LF or CR. Returns
    // the content's size in bytes, 0 for an empty setting.
    static std::int64_t LoadSettingStrings(std::int16_t setting, std::int32_t user, std::vector<std::string> &list);
};

// The value of the first "name=value" line whose name (the text before its
// first "=", blanks included) equals `name` without regard to the case of
// the letters a to z; empty when there is none.
std::string SettingValue(const std::vector<std::string> &lines, const std::string &name);

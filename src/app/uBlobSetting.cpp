/*
 * Reads per-user settings stored as BLOBs. LoadSettingStream selects the row by user and setting
 * number and copies its bs_blob into a stream. LoadSettingStrings loads that into a memory buffer,
 * cuts it at the first zero byte, converts it from Windows-1251 to UTF-8 and splits it into lines.
 * SettingValue then finds a value among those lines.
 */
#include "uBlobSetting.h"

#include "AsciiText.h"
#include "CodePage.h"
#include "DBInit.h"
#include "TextLines.h"

#include <QBuffer>

std::int64_t BlobSettings::LoadSettingStream(std::int16_t setting, std::int32_t user, QIODevice &stream)
{
    // A database error leaves at once; the statement stays with the manager.
    TSimpleTable *table = DBManager->Table("blobsettings");
    table->Clear();
    table->AddParam("bs_userid", false).SetAsInteger(user);
    table->AddParam("bs_setting", false).SetAsSmallInt(setting);
    table->Select();
    table->SaveFieldToStream("bs_blob", stream);
    table->Release();
    return stream.size();
}

std::int64_t BlobSettings::LoadSettingStrings(std::int16_t setting, std::int32_t user, std::vector<std::string> &list)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const std::int64_t size = LoadSettingStream(setting, user, stream);
    const QByteArray &content = stream.data();
    // The returned size counts the whole buffer, not just the text before the cut: a blob "ab\0cd"
    // returns 5 but yields the single line "ab".
    const qsizetype end = content.indexOf('\0');
    // The zero byte that ends the content ends the text before it is decoded.
    list = SplitTextLines(Win1251ToUtf8(std::string_view(content.constData(), end < 0 ? content.size() : end)));
    return size;
}

std::string SettingValue(const std::vector<std::string> &lines, const std::string &name)
{
    for (const std::string &line : lines) {
        const size_t equals = line.find('=');
        // The name ends at the first "=", so the line "a=b=c" gives the value "b=c" for the name
        // "a".
        if (equals != std::string::npos && SameNameAscii(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return std::string();
}

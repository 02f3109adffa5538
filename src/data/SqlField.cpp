/*
 * Each field reads its value from the data set's shared row by column index, so every call sees
 * the row the data set currently stands on. AsString and AsInteger convert the variant, GetData
 * writes a binary form chosen by the field's data type, and SaveToStream writes BLOB content. A
 * column the row marks unreadable makes every one of these calls raise ESqlTextError.
 */
#include "SqlField.h"

#include "CodePage.h"
#include "SqlConnection.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// TSqlField

bool TSqlField::IsNull() const
{
    // Reading the row raises ESqlTextError for an unreadable column, so even this test can throw.
    return m_row->Value(m_index).isNull();
}

QVariant TSqlField::Value() const
{
    return m_row->Value(m_index);
}

std::string TSqlField::AsString() const
{
    return VariantText(Value());
}

int TSqlField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    bool ok = false;
    // Text is trimmed first, so a blank-padded " 42 " gives 42, while "4x" fails and raises.
    const int result = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toInt(&ok)
                                                                    : value.toInt(&ok);
    if (!ok)
        throw ESqlError("'" + AsString() + "' is not a valid integer value");
    return result;
}

bool TSqlField::GetData(void *buffer, size_t capacity) const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    auto put = [&](const void *data, size_t size) {
        // Copying stops at capacity: an ftLargeint written into a 4-byte buffer gets only its
        // first 4 bytes.
        std::memcpy(buffer, data, std::min(size, capacity));
    };
    switch (m_dataType) {
    case TFieldType::ftSmallint: {
        const std::int16_t v = static_cast<std::int16_t>(value.toInt());
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftInteger: {
        const std::int32_t v = value.toInt();
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftLargeint: {
        const std::int64_t v = value.toLongLong();
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftBoolean: {
        const std::uint16_t v = value.toBool() ? 1 : 0;
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftFloat: {
        const double v = value.toDouble();
        put(&v, sizeof v);
        break;
    }
    default: {
        // Text (and dates, as ISO text): the bytes, zero-padded to the size.
        const QByteArray bytes = value.metaType().id() == QMetaType::QByteArray ? value.toByteArray()
                                                                                : value.toString().toUtf8();
        // Zeros cover the larger of the declared size and the byte count, clipped to capacity:
        // with Size 40, the text "abc" and capacity 100, the result is the 3 bytes followed by 37
        // zeros.
        const size_t size = std::max(static_cast<size_t>(m_size), static_cast<size_t>(bytes.size()));
        std::memset(buffer, 0, std::min(size, capacity));
        put(bytes.constData(), static_cast<size_t>(bytes.size()));
        break;
    }
    }
    return true;
}

void TSqlField::SaveToStream(QIODevice &stream) const
{
    const QVariant value = Value();
    QByteArray bytes;
    // A BLOB's bytes go out as they are, while a memo's UTF-8 text is converted first.
    if (m_dataType == TFieldType::ftBlob)
        bytes = value.toByteArray();
    else if (m_dataType == TFieldType::ftMemo)
        bytes = QByteArray::fromStdString(Utf8ToWin1251(value.toString().toStdString()));
    else
        throw ESqlError("Field '" + m_name + "' is not a BLOB field");
    // Empty content writes nothing, and a short write raises.
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size())
        throw ESqlError("Cannot write field '" + m_name + "' to the stream: " + stream.errorString().toStdString());
}

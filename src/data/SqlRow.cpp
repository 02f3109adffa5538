/*
 * Values and unreadable messages are kept in two vectors of the same length. A non-empty message
 * marks its column, so reading it raises instead of giving a value.
 */
#include "SqlRow.h"

#include "LegacyText.h"

void TSqlRow::Reset(std::size_t columns)
{
    m_values.assign(columns, QVariant());
    m_unreadable.assign(columns, std::string());
}

void TSqlRow::Assign(std::vector<QVariant> values)
{
    m_unreadable.assign(values.size(), std::string());
    m_values = std::move(values);
}

void TSqlRow::Set(std::size_t index, QVariant value)
{
    // at raises std::out_of_range for a bad index; storing a value also clears any unreadable
    // mark.
    m_values.at(index) = std::move(value);
    m_unreadable.at(index).clear();
}

void TSqlRow::SetUnreadable(std::size_t index, std::string message)
{
    m_values.at(index) = QVariant();
    m_unreadable.at(index) = std::move(message);
}

QVariant TSqlRow::Value(int index) const
{
    // A position outside the row gives a null value and does not raise.
    if (index < 0 || static_cast<std::size_t>(index) >= m_values.size())
        return {};
    if (!m_unreadable[static_cast<std::size_t>(index)].empty())
        throw ESqlTextError(m_unreadable[static_cast<std::size_t>(index)]);
    return m_values[static_cast<std::size_t>(index)];
}

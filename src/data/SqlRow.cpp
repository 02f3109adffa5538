#include "SqlRow.h"

QVariant TSqlRow::Value(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_values.size())
        return {};
    return m_values[static_cast<std::size_t>(index)];
}

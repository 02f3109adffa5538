// The current row of a query data set's open result: the data set writes its
// values as it moves, and its fields read them.
#pragma once

#include <QVariant>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TSqlRow
{
public:
    // `columns` null values.
    void Reset(std::size_t columns);
    // The values of a row read whole.
    void Assign(std::vector<QVariant> values);
    void Set(std::size_t index, QVariant value);
    // A value that came but cannot be read: reading it raises ESqlTextError
    // with this message instead of giving something else.
    void SetUnreadable(std::size_t index, std::string message);
    // The value of the column at `index`; a null value for a position outside the row.
    QVariant Value(int index) const;

private:
    std::vector<QVariant> m_values;
    std::vector<std::string> m_unreadable; // empty: readable
};

// The current row of a query data set's open result: the data set writes its
// values as it moves, and its fields read them.
#pragma once

#include <QVariant>

#include <cstddef>
#include <utility>
#include <vector>

class TSqlRow
{
public:
    // `columns` null values.
    void Reset(std::size_t columns) { m_values.assign(columns, QVariant()); }
    void Set(std::size_t index, QVariant value) { m_values.at(index) = std::move(value); }
    // The value of the column at `index`; a null value for a position outside the row.
    QVariant Value(int index) const;

private:
    std::vector<QVariant> m_values;
};

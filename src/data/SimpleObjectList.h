// The object lists of the data-access manager: each owns its items in order
// of creation, frees an item when it is removed and frees the newest first
// when it goes. Only a list makes its items: their constructors take a key
// that nothing else can make, so no statement or data set exists that its
// list would not free, and none is freed by anything but its list.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class TSimpleObjectList
{
public:
    // The pass that an item's constructor takes: made by the list alone, it
    // tells the new item which list owns it.
    class Key
    {
    public:
        TSimpleObjectList &List() const { return *m_list; }

    private:
        friend class TSimpleObjectList;
        explicit Key(TSimpleObjectList &list) : m_list(&list) {}
        TSimpleObjectList *m_list;
    };

    TSimpleObjectList() = default;
    ~TSimpleObjectList()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }
    TSimpleObjectList(const TSimpleObjectList &) = delete;
    TSimpleObjectList &operator=(const TSimpleObjectList &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    T *operator[](int index) const { return m_items.at(index).get(); }

    // Makes an item of class U (T or a descendant) with the key and the
    // arguments, and appends it. Nothing is added when the constructor fails.
    template <class U = T, class... Args>
    U *Create(Args &&...args)
    {
        static_assert(std::is_base_of_v<T, U>, "a list holds its own class and its descendants");
        auto item = std::make_unique<U>(Key(*this), std::forward<Args>(args)...);
        U *result = item.get();
        m_items.push_back(std::move(item));
        return result;
    }

    // Removes the item and frees it; nothing when it is not listed.
    void Remove(T *item)
    {
        auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto &own) { return own.get() == item; });
        if (it == m_items.end())
            return;
        std::unique_ptr<T> removed = std::move(*it);
        m_items.erase(it);
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

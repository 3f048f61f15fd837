#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

// The framework's growable array; indices out of range throw rather than corrupt.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;
    virtual ~CArray() = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(int newSize) { m_items.resize(newSize > 0 ? static_cast<std::size_t>(newSize) : 0); }

    const TYPE& GetAt(int index) const { return m_items.at(Index(index)); }
    TYPE& ElementAt(int index) { return m_items.at(Index(index)); }
    void SetAt(int index, ARG_TYPE value) { m_items.at(Index(index)) = TYPE(value); }
    const TYPE& operator[](int index) const { return GetAt(index); }
    TYPE& operator[](int index) { return ElementAt(index); }
    const TYPE* GetData() const { return m_items.data(); }
    TYPE* GetData() { return m_items.data(); }

    int Add(ARG_TYPE value) {
        m_items.push_back(TYPE(value));
        return GetUpperBound();
    }
    int Append(const CArray& other) {
        int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    void Copy(const CArray& other) { m_items = other.m_items; }
    void InsertAt(int index, ARG_TYPE value, int count = 1) {
        if (index < 0 || index > GetSize()) throw std::out_of_range("CArray::InsertAt");
        m_items.insert(m_items.begin() + index, count > 0 ? static_cast<std::size_t>(count) : 0, TYPE(value));
    }
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize()) throw std::out_of_range("CArray::RemoveAt");
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() { m_items.clear(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    static std::size_t Index(int index) {
        if (index < 0) throw std::out_of_range("CArray index");
        return static_cast<std::size_t>(index);
    }
    std::vector<TYPE> m_items;
};

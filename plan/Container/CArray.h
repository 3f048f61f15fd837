#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "plan/Container/LargeBlockAdvice.h"

namespace Container {

// A minimal growable array of plain bytes (or other trivially copyable items).
// Growth starts small and quadruples up to a fixed step, so a single insert into an
// empty array allocates exactly what it needs once it is four items or more.
template <typename T>
class CArray {
    static_assert(std::is_trivially_copyable_v<T>, "Container::CArray moves its items as bytes");

public:
    CArray() = default;
    virtual ~CArray() {
        delete[] m_pData;
        m_pData = nullptr;
        m_nGrowBy = 1;
        m_nCapacity = 0;
        m_nSize = 0;
    }
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    std::uint32_t GetSize() const { return m_nSize; }
    std::uint32_t GetCapacity() const { return m_nCapacity; }

    void SetSize(std::uint32_t newSize) {
        if (newSize > m_nSize) {
            if (newSize > m_nCapacity) Grow(newSize);
            std::memset(m_pData + m_nSize, 0, (newSize - m_nSize) * sizeof(T));
        } else if (newSize < m_nSize) {
            Shrink(newSize);
        }
        m_nSize = newSize;
    }

    void InsertAt(std::uint32_t index, const T* items, std::uint32_t count) {
        if (items == nullptr || count == 0) return;
        if (index > m_nSize) throw std::out_of_range("Container::CArray::InsertAt");
        if (count > kMaxSize - m_nSize) throw std::bad_alloc();
        // Items taken from this array would move or be freed under the copy below.
        if (m_pData != nullptr && items >= m_pData && items < m_pData + m_nSize) {
            const std::vector<T> own(items, items + count);
            InsertAt(index, own.data(), count);
            return;
        }
        const std::uint32_t oldSize = m_nSize;
        // Every byte from the old size on is written below, so the zeroing that SetSize
        // would do first is left out: on a large text it is a whole extra pass.
        if (oldSize + count > m_nCapacity) Grow(oldSize + count);
        m_nSize = oldSize + count;
        std::memmove(m_pData + index + count, m_pData + index, (oldSize - index) * sizeof(T));
        std::memcpy(m_pData + index, items, count * sizeof(T));
    }

    void RemoveAt(std::uint32_t index, std::uint32_t count) {
        if (index > m_nSize || count > m_nSize - index) throw std::out_of_range("Container::CArray::RemoveAt");
        std::memmove(m_pData + index, m_pData + index + count, (m_nSize - index - count) * sizeof(T));
        m_nSize -= count;
    }

private:
    static constexpr std::uint32_t kMaxSize = UINT32_MAX;
    static constexpr std::int32_t kMaxGrowBy = 262144;

    void Grow(std::uint32_t newSize) {
        m_nGrowBy = m_nGrowBy < kMaxGrowBy ? m_nGrowBy * 4 : kMaxGrowBy;
        const std::uint64_t step = static_cast<std::uint64_t>(m_nGrowBy);
        const std::uint64_t extra = (m_nCapacity + step < newSize) ? newSize - m_nCapacity : step;
        const std::uint64_t capacity = m_nCapacity + extra;
        if (capacity > kMaxSize) throw std::bad_alloc();
        T* block = new T[capacity];
        AdviseLargeBlock(block, static_cast<std::size_t>(capacity) * sizeof(T));
        if (m_nSize != 0) std::memcpy(block, m_pData, m_nSize * sizeof(T));
        delete[] m_pData;
        m_pData = block;
        m_nCapacity = static_cast<std::uint32_t>(capacity);
    }

    void Shrink(std::uint32_t newSize) {
        m_nGrowBy = 1;
        T* block = nullptr;
        if (newSize != 0) {
            block = new T[newSize];
            std::memcpy(block, m_pData, newSize * sizeof(T));
        }
        delete[] m_pData;
        m_pData = block;
        m_nCapacity = newSize;
    }

    T* m_pData = nullptr;
    std::int32_t m_nGrowBy = 1;
    std::uint32_t m_nCapacity = 0;
    std::uint32_t m_nSize = 0;
};

}  // namespace Container

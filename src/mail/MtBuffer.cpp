/*
 * The simple buffer erases consumed bytes at once. The managed buffer only advances a read offset
 * and erases the consumed front once that offset reaches CompactAt. Both raise
 * EMtNotEnoughDataInBuffer when asked for more than Size() and call Notify with the count
 * consumed.
 */
#include "MtBuffer.h"

#include "MtException.h"

std::string TMtSimpleBuffer::Take(size_t count)
{
    if (count > Size())
        throw EMtNotEnoughDataInBuffer();
    std::string result(Data(), count);
    Discard(count);
    return result;
}

void TMtSimpleBuffer::Discard(size_t count)
{
    if (count > m_bytes.size())
        throw EMtNotEnoughDataInBuffer();
    m_bytes.erase(0, count);
    Notify(count);
}

void TMtManagedBuffer::Clear()
{
    m_bytes.clear();
    m_offset = 0;
}

void TMtManagedBuffer::Discard(size_t count)
{
    if (count > Size())
        throw EMtNotEnoughDataInBuffer();
    // Consuming everything resets the offset without waiting for CompactAt.
    if (count == Size()) {
        m_bytes.clear();
        m_offset = 0;
    } else {
        m_offset += count;
        if (m_offset >= CompactAt) {
            m_bytes.erase(0, m_offset);
            m_offset = 0;
        }
    }
    Notify(count);
}

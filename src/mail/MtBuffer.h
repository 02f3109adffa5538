// The byte buffers of a connection.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A growable byte buffer. Every removal calls the removal notice with the
// number of bytes removed.
class TMtSimpleBuffer
{
public:
    using TRemovalNotice = std::function<void(size_t count)>;

    TMtSimpleBuffer() = default;
    explicit TMtSimpleBuffer(TRemovalNotice notice) : m_notice(std::move(notice)) {}
    virtual ~TMtSimpleBuffer() = default;

    virtual size_t Size() const { return m_bytes.size(); }
    virtual const char *Data() const { return m_bytes.data(); }
    // The storage itself, for filling after SetSize.
    char *WritableData() { return m_bytes.data(); }
    void SetSize(size_t size) { m_bytes.resize(size); }
    void Append(const char *bytes, size_t count) { m_bytes.append(bytes, count); }
    virtual void Clear() { m_bytes.clear(); }
    // Removes the first count bytes and returns them.
    std::string Take(size_t count);
    virtual void Discard(size_t count);

protected:
    void Notify(size_t count)
    {
        if (m_notice && count > 0)
            m_notice(count);
    }
    std::string m_bytes;
    TRemovalNotice m_notice;
};

// A buffer whose consumed prefix only advances an offset; the remaining bytes
// are moved to the front once the offset reaches CompactAt. Size, Data, Take
// and Discard work on the logical content, which starts at the offset.
class TMtManagedBuffer : public TMtSimpleBuffer
{
public:
    static constexpr size_t CompactAt = 32768;

    using TMtSimpleBuffer::TMtSimpleBuffer;

    size_t Size() const override { return m_bytes.size() - m_offset; }
    const char *Data() const override { return m_bytes.data() + m_offset; }
    size_t Offset() const { return m_offset; }
    void Clear() override;
    void Discard(size_t count) override;

private:
    size_t m_offset = 0;
};

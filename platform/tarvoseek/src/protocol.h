#pragma once

// The wire format between the search service and its clients: every frame is a 32-bit
// little-endian payload length followed by the payload, whose first byte is the message type.
// Each side checks a length against its cap and against what is left before reading what follows.

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvoseek {

constexpr std::uint32_t protocolVersion = 1;
// Requests hold at most a search text or a folder; answers at most one page of hits.
constexpr std::uint32_t maxRequestSize = 64 * 1024;
constexpr std::uint32_t maxReplySize = 16 * 1024 * 1024;
// A page never holds more hits than this, whatever range is asked for.
constexpr int maxPageSize = 1000;

enum class Message : std::uint8_t {
    Hello = 1,
    Search = 2,
    Count = 3,
    Results = 4,
    SortByDate = 5,
    FilterPath = 6,
};

// The service's socket and its single-instance lock, in the user's private runtime folder.
QString socketPath();
QString lockPath();

class FrameWriter
{
public:
    explicit FrameWriter(Message type)
    {
        data.resize(4);
        data.push_back(char(type));
    }
    void u8(std::uint8_t value) { data.push_back(char(value)); }
    void u32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(char((value >> (8 * i)) & 0xff));
    }
    void i64(std::int64_t value)
    {
        const auto bits = std::uint64_t(value);
        for (int i = 0; i < 8; ++i)
            data.push_back(char((bits >> (8 * i)) & 0xff));
    }
    void bytes(std::string_view text)
    {
        u32(std::uint32_t(text.size()));
        data.append(text.data(), text.size());
    }
    std::size_t size() const { return data.size(); }
    // The whole frame with its length in front.
    const std::string &finish()
    {
        const auto length = std::uint32_t(data.size() - 4);
        for (int i = 0; i < 4; ++i)
            data[std::size_t(i)] = char((length >> (8 * i)) & 0xff);
        return data;
    }

private:
    std::string data;
};

// Reads one payload; any read past its end fails and leaves the reader failed.
class FrameReader
{
public:
    FrameReader(const char *data, std::size_t size)
        : cursor(data)
        , end(data + size)
    {
    }
    bool ok() const { return good; }
    bool atEnd() const { return cursor == end; }
    std::uint8_t u8()
    {
        if (!take(1))
            return 0;
        return std::uint8_t(cursor[-1]);
    }
    std::uint32_t u32()
    {
        if (!take(4))
            return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(std::uint8_t(cursor[i - 4])) << (8 * i);
        return value;
    }
    std::int64_t i64()
    {
        if (!take(8))
            return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= std::uint64_t(std::uint8_t(cursor[i - 8])) << (8 * i);
        return std::int64_t(value);
    }
    std::string_view bytes()
    {
        const std::uint32_t length = u32();
        if (!good || length > std::size_t(end - cursor)) {
            good = false;
            return {};
        }
        const char *start = cursor;
        cursor += length;
        return {start, length};
    }

private:
    bool take(std::size_t count)
    {
        if (!good || count > std::size_t(end - cursor)) {
            good = false;
            return false;
        }
        cursor += count;
        return true;
    }

    const char *cursor;
    const char *end;
    bool good = true;
};

inline std::uint32_t frameLength(const char *header)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(std::uint8_t(header[i])) << (8 * i);
    return value;
}

} // namespace tarvoseek

#pragma once

// A seeded mutation generator for the fuzz tests of the local socket servers: each case is a seed
// frame (or a run of them) with a few mutations, generic (bits, bytes, ranges) and aware of the
// 32-bit little-endian fields that frames carry (lengths set to the edges).
//
// TAV_FUZZ_CASES and TAV_FUZZ_SEED set a longer or another run by hand.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <random>

class FrameMutator
{
public:
    FrameMutator(QList<QByteArray> seeds, std::uint32_t seed)
        : seeds(std::move(seeds))
        , random(seed)
    {
    }

    static int caseCount(int fallback)
    {
        bool ok = false;
        const int cases = qEnvironmentVariableIntValue("TAV_FUZZ_CASES", &ok);
        return ok && cases > 0 ? cases : fallback;
    }
    static std::uint32_t seedValue(std::uint32_t fallback)
    {
        bool ok = false;
        const int seed = qEnvironmentVariableIntValue("TAV_FUZZ_SEED", &ok);
        return ok ? std::uint32_t(seed) : fallback;
    }

    QByteArray next()
    {
        QByteArray data = pick();
        // Now and then a run of frames, as a client that sends several requests at once.
        if (below(4) == 0)
            data += pick();
        const int mutations = 1 + int(below(4));
        for (int i = 0; i < mutations; ++i)
            mutate(data);
        return data;
    }

private:
    std::uint32_t below(std::uint32_t bound) { return bound == 0 ? 0 : std::uint32_t(random() % bound); }
    const QByteArray &pick() { return seeds.at(int(below(std::uint32_t(seeds.size())))); }

    void putU32(QByteArray &data, int at, std::uint32_t value)
    {
        for (int i = 0; i < 4 && at + i < data.size(); ++i)
            data[at + i] = char((value >> (8 * i)) & 0xff);
    }

    std::uint32_t edgeValue(const QByteArray &data)
    {
        const std::uint32_t values[] = {0,
                                        1,
                                        2,
                                        3,
                                        0x7f,
                                        0x80,
                                        0xff,
                                        0xffff,
                                        0x10000,
                                        0x7fffffff,
                                        0x80000000u,
                                        0xfffffffeu,
                                        0xffffffffu,
                                        std::uint32_t(data.size()),
                                        std::uint32_t(data.size()) + 1,
                                        std::uint32_t(data.size()) - 1,
                                        1u << 20,
                                        (1u << 20) + 1,
                                        64u * 1024,
                                        64u * 1024 + 1,
                                        16u * 1024 * 1024};
        return values[below(sizeof values / sizeof values[0])];
    }

    void mutate(QByteArray &data)
    {
        const int size = data.size();
        switch (below(10)) {
        case 0: // flip a bit
            if (size > 0) {
                const int at = int(below(std::uint32_t(size)));
                data[at] = char(data.at(at) ^ char(1 << below(8)));
            }
            break;
        case 1: // a random byte
            if (size > 0)
                data[int(below(std::uint32_t(size)))] = char(below(256));
            break;
        case 2: // an edge value in a 32-bit field, most often a length
            if (size >= 4)
                putU32(data, int(below(std::uint32_t(size - 3))), edgeValue(data));
            break;
        case 3: // the first length field
            putU32(data, 0, edgeValue(data));
            break;
        case 4: // cut short
            data.truncate(int(below(std::uint32_t(size + 1))));
            break;
        case 5: // random bytes inserted
        {
            QByteArray inserted(1 + int(below(16)), '\0');
            for (char &c : inserted)
                c = char(below(256));
            data.insert(int(below(std::uint32_t(size + 1))), inserted);
            break;
        }
        case 6: // a range removed
            if (size > 0) {
                const int at = int(below(std::uint32_t(size)));
                data.remove(at, 1 + int(below(std::uint32_t(size - at))));
            }
            break;
        case 7: // a range repeated
            if (size > 0) {
                const int at = int(below(std::uint32_t(size)));
                const QByteArray part = data.mid(at, 1 + int(below(std::uint32_t(qMin(64, size - at)))));
                data.insert(at, part);
            }
            break;
        case 8: // spliced with another seed
        {
            const QByteArray &other = pick();
            data = data.left(int(below(std::uint32_t(size + 1))))
                + other.mid(int(below(std::uint32_t(other.size() + 1))));
            break;
        }
        default: // a long run of one byte, as an oversized text
            data.insert(int(below(std::uint32_t(size + 1))), QByteArray(1 + int(below(4096)), char(below(256))));
            break;
        }
    }

    QList<QByteArray> seeds;
    std::mt19937 random;
};

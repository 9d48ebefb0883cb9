// Sends one message over the host channel and prints the reply:
//   tavhost-send [--timeout MS] [--odd] TARGET CHANNEL TEXT
// The request is the text as UTF-16 with its NUL; --odd drops the last byte, as a malformed peer would.

#include "tavhost/hostchannel.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    int timeoutMs = 10000;
    bool odd = false;
    QStringList positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeoutMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--odd") == 0)
            odd = true;
        else
            positional << QString::fromLocal8Bit(argv[i]);
    }
    if (positional.size() != 3) {
        std::fprintf(stderr, "usage: tavhost-send [--timeout MS] [--odd] TARGET CHANNEL TEXT\n");
        return 2;
    }
    const QString &text = positional.at(2);
    QByteArray request(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
    if (odd)
        request.chop(1);
    QByteArray reply;
    if (!HostChannel::instance().sendBytes(positional.at(0), positional.at(1), request, &reply, timeoutMs)) {
        std::fprintf(stderr, "tavhost-send: no answer\n");
        return 1;
    }
    const int units = reply.size() / 2;
    QString answer = QString::fromUtf16(reinterpret_cast<const char16_t *>(reply.constData()), units);
    const int nul = answer.indexOf(QChar(0));
    if (nul >= 0)
        answer.truncate(nul);
    std::printf("%s\n", answer.toUtf8().constData());
    return 0;
}

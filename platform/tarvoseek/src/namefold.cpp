#include "namefold.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

namespace tarvoseek {

std::string foldName(std::string_view utf8)
{
    std::string folded;
    foldNameInto(utf8, &folded);
    return folded;
}

void foldNameInto(std::string_view utf8, std::string *folded)
{
    // ASCII names, nearly all of them, are lowered as they are copied.
    folded->resize(utf8.size());
    char *out = folded->data();
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        seen |= std::uint8_t(c);
        out[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (!(seen & 0x80))
        return;
    const QString text = QString::fromUtf8(utf8.data(), int(utf8.size()));
    const QByteArray bytes = text.normalized(QString::NormalizationForm_C).toCaseFolded().toUtf8();
    folded->assign(bytes.constData(), std::size_t(bytes.size()));
}

std::vector<std::string> foldWords(std::string_view utf8Text)
{
    QString text = QString::fromUtf8(utf8Text.data(), int(utf8Text.size()));
    // No name holds a NUL, and the scan relies on words without one.
    text.remove(QChar(0));
    std::vector<std::string> words;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QByteArray bytes = part.toUtf8();
        std::string word = foldName(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        // A repeated word asks nothing new; the first place of each counts, as the first word
        // decides which hits come first.
        if (std::find(words.begin(), words.end(), word) != words.end())
            continue;
        words.push_back(std::move(word));
        if (words.size() == maxSearchWords)
            break;
    }
    return words;
}

namespace {

// Office documents, PDF, text and the suite's own document types.
constexpr std::array<std::string_view, 56> documentSuffixes {
    "csv", "dif",  "doc",  "docm", "docx", "dot",  "dotm", "dotx", "form", "htm",  "html", "mhtml", "mth",  "odp",
    "ods", "odt",  "pdf",  "pof",  "pom",  "pot",  "potm", "potx", "pps",  "ppsm", "ppsx", "ppt",   "pptm", "pptx",
    "rtf", "tav",  "tavo", "tavs", "tavx", "tix",  "tixx", "txt",  "vun",  "vuno", "vuns", "vunx",  "vut",  "vutx",
    "xla", "xlam", "xls",  "xlsb", "xlsm", "xlsx", "xlt",  "xltm", "xltx", "xml",  "zk",   "zko",   "zks",  "zkt",
};
constexpr std::array<std::string_view, 13> pictureSuffixes {
    "bmp", "gif", "heic", "heif", "ico", "jpe", "jpeg", "jpg", "png", "svg", "tif", "tiff", "webp",
};

// A suffix of at most eight bytes as one number; names hold no NUL, so suffixes of different
// lengths never meet.
constexpr std::uint64_t packSuffix(std::string_view suffix)
{
    std::uint64_t packed = 0;
    for (const char c : suffix)
        packed = (packed << 8) | std::uint8_t(c);
    return packed;
}

// Every known suffix, packed and in order, with its kind in the lowest byte.
std::vector<std::uint64_t> suffixTable()
{
    std::vector<std::uint64_t> table;
    for (const std::string_view suffix : documentSuffixes)
        table.push_back(packSuffix(suffix) << 8 | std::uint8_t(FileKind::Document));
    for (const std::string_view suffix : pictureSuffixes)
        table.push_back(packSuffix(suffix) << 8 | std::uint8_t(FileKind::Picture));
    std::sort(table.begin(), table.end());
    return table;
}

} // namespace

FileKind fileKind(std::string_view foldedName)
{
    static const std::vector<std::uint64_t> table = suffixTable();
    const std::size_t dot = foldedName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= foldedName.size() || foldedName.size() - dot > 6)
        return FileKind::Other;
    const std::uint64_t suffix = packSuffix(foldedName.substr(dot + 1)) << 8;
    const auto found = std::lower_bound(table.begin(), table.end(), suffix);
    if (found == table.end() || (*found >> 8) != (suffix >> 8))
        return FileKind::Other;
    return FileKind(*found & 0xff);
}

} // namespace tarvoseek

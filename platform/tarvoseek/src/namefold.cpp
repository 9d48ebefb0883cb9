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
    bool ascii = true;
    for (const char c : utf8) {
        if (std::uint8_t(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        folded->assign(utf8.data(), utf8.size());
        for (char &c : *folded) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return;
    }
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

template<std::size_t N> std::array<std::uint64_t, N> packedSorted(const std::array<std::string_view, N> &suffixes)
{
    std::array<std::uint64_t, N> packed {};
    for (std::size_t i = 0; i < N; ++i)
        packed[i] = packSuffix(suffixes[i]);
    std::sort(packed.begin(), packed.end());
    return packed;
}

template<std::size_t N> bool containsPacked(const std::array<std::uint64_t, N> &packed, std::uint64_t key)
{
    return std::binary_search(packed.begin(), packed.end(), key);
}

} // namespace

FileKind fileKind(std::string_view foldedName)
{
    static const auto documents = packedSorted(documentSuffixes);
    static const auto pictures = packedSorted(pictureSuffixes);
    const std::size_t dot = foldedName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= foldedName.size() || foldedName.size() - dot > 6)
        return FileKind::Other;
    const std::uint64_t suffix = packSuffix(foldedName.substr(dot + 1));
    if (containsPacked(documents, suffix))
        return FileKind::Document;
    if (containsPacked(pictures, suffix))
        return FileKind::Picture;
    return FileKind::Other;
}

} // namespace tarvoseek

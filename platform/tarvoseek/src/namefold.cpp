#include "namefold.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

namespace tarvoseek {

std::string foldName(std::string_view utf8)
{
    bool ascii = true;
    for (const char c : utf8) {
        if (std::uint8_t(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string folded(utf8);
        for (char &c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return folded;
    }
    const QString text = QString::fromUtf8(utf8.data(), int(utf8.size()));
    const QByteArray folded = text.normalized(QString::NormalizationForm_C).toCaseFolded().toUtf8();
    return std::string(folded.constData(), std::size_t(folded.size()));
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

bool sortedContains(const std::string_view *begin, const std::string_view *end, std::string_view key)
{
    return std::binary_search(begin, end, key);
}

} // namespace

FileKind fileKind(std::string_view foldedName)
{
    const std::size_t dot = foldedName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= foldedName.size() || foldedName.size() - dot > 6)
        return FileKind::Other;
    const std::string_view suffix = foldedName.substr(dot + 1);
    if (sortedContains(documentSuffixes.begin(), documentSuffixes.end(), suffix))
        return FileKind::Document;
    if (sortedContains(pictureSuffixes.begin(), pictureSuffixes.end(), suffix))
        return FileKind::Picture;
    return FileKind::Other;
}

} // namespace tarvoseek

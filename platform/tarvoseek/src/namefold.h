#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvoseek {

// The form in which names and search words are compared: Unicode case folding of the NFC form,
// as UTF-8. ASCII names take a fast path with the same result.
std::string foldName(std::string_view utf8);
// The same into a buffer that keeps its room between calls.
void foldNameInto(std::string_view utf8, std::string *folded);

// A search is tested against at most this many distinct words; the module never sends more.
constexpr std::size_t maxSearchWords = 64;

// The distinct folded words of a search text, split at white space, in the order they first
// appear; words beyond maxSearchWords are ignored.
std::vector<std::string> foldWords(std::string_view utf8Text);

enum class FileKind : std::uint8_t { Other, Document, Picture };

// The kind of a file by the suffix of its folded name.
FileKind fileKind(std::string_view foldedName);

} // namespace tarvoseek

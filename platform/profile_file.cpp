#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/names.h"
#include "platform/text_encoding.h"

namespace qv::platform {

namespace fs = std::filesystem;

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

struct Line {
    enum class Kind { Section, Pair, Blank, Other };
    Kind kind = Kind::Other;
    std::string raw;  // without its line end
    std::string end;  // its own line end as read ("\r\n", "\n", "\r", or none for a last line)
    // The line's bytes as read, end included, where the file's encoding is not
    // the text's own (UTF-16): a line we do not write goes back byte for byte.
    std::string original;
    std::string name;   // section name or key, trimmed
    std::string value;  // Pair: the text after '=', trimmed, quotes kept
};

Line parseLine(std::string_view raw) {
    Line line;
    line.raw = std::string(raw);
    std::string_view t = trim(raw);
    if (t.empty()) {
        line.kind = Line::Kind::Blank;
    } else if (t.front() == ';') {
        line.kind = Line::Kind::Other;
    } else if (t.front() == '[') {
        size_t close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = Line::Kind::Section;
            line.name = std::string(trim(t.substr(1, close - 1)));
        }
    } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
        std::string_view key = trim(t.substr(0, eq));
        if (!key.empty()) {
            line.kind = Line::Kind::Pair;
            line.name = std::string(key);
            line.value = std::string(trim(t.substr(eq + 1)));
        }
    }
    return line;
}

Line pairLine(const std::string& key, const std::string& value) {
    Line line;
    line.kind = Line::Kind::Pair;
    line.name = key;
    line.value = value;
    line.raw = key + "=" + value;
    return line;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// The first `chars` characters of UTF-8 text; a character is never split.
std::string firstChars(const std::string& s, size_t chars) {
    size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return s.substr(0, i);
}

}  // namespace

struct ProfileDocument::Impl {
    // How the file's bytes hold its text, kept for writing it back.
    enum class Encoding { Bytes, Utf16Le, Utf16Be };
    Encoding encoding = Encoding::Bytes;
    std::string bom;   // the byte-order mark, kept as it was (UTF-8 or UTF-16)
    std::string tail;  // an odd last byte of UTF-16 text, kept after the text
    std::vector<Line> lines;
    // The file's own line end is kept. A new file gets \r\n, the line end of
    // the platform these files come from, so they read the same there.
    std::string eol = "\r\n";
    bool finalEol = true;

    std::optional<size_t> findSection(const std::string& section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Kind::Section && sameName(lines[i].name, section)) return i;
        }
        return std::nullopt;
    }

    size_t sectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Kind::Section) ++i;
        return i;
    }

    std::optional<size_t> findKey(size_t header, const std::string& key) const {
        size_t end = sectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind == Line::Kind::Pair && sameName(lines[i].name, key)) return i;
        }
        return std::nullopt;
    }

    // Text in the file's encoding.
    std::string encode(std::string_view text) const {
        switch (encoding) {
            case Encoding::Bytes:
                break;
            case Encoding::Utf16Le:
                return encodeUtf16(text, false);
            case Encoding::Utf16Be:
                return encodeUtf16(text, true);
        }
        return std::string(text);
    }

    // New lines get the file's own line end; a last line that had none gets
    // one when a line is written after it.
    void insert(size_t at, Line line) {
        line.end = eol;
        if (at >= lines.size()) {
            if (!lines.empty() && lines.back().end.empty()) {
                lines.back().end = eol;
                if (!lines.back().original.empty()) lines.back().original += encode(eol);
            }
            lines.push_back(std::move(line));
            finalEol = true;
        } else {
            lines.insert(lines.begin() + ptrdiff_t(at), std::move(line));
        }
    }
};

ProfileDocument::ProfileDocument() : impl_(std::make_unique<Impl>()) {}
ProfileDocument::~ProfileDocument() = default;
ProfileDocument::ProfileDocument(ProfileDocument&&) noexcept = default;
ProfileDocument& ProfileDocument::operator=(ProfileDocument&&) noexcept = default;

ProfileDocument ProfileDocument::fromText(const std::string& bytes) {
    ProfileDocument doc;
    Impl& impl = *doc.impl_;
    // A UTF-16 file is known by its byte-order mark, as the platform's profile
    // service knows it; any other file is 8-bit text (a UTF-8 mark is kept).
    std::string_view rest = bytes;
    size_t unitSize = 1;
    bool bigEndian = false;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        impl.bom = std::string(rest.substr(0, 3));
        rest.remove_prefix(3);
    } else if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF") {
        bigEndian = rest[0] == '\xFE';
        impl.encoding = bigEndian ? Impl::Encoding::Utf16Be : Impl::Encoding::Utf16Le;
        impl.bom = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
        if (rest.size() % 2 != 0) {
            impl.tail = std::string(rest.substr(rest.size() - 1));
            rest.remove_suffix(1);
        }
        unitSize = 2;
    }
    // The character at byte i: a byte, or a UTF-16 code unit.
    auto unit = [&](size_t i) -> uint32_t {
        const auto b0 = uint8_t(rest[i]);
        if (unitSize == 1) return b0;
        const auto b1 = uint8_t(rest[i + 1]);
        return bigEndian ? uint32_t(b0 << 8 | b1) : uint32_t(b1 << 8 | b0);
    };
    // A line ends in \r\n, \n or a lone \r, and keeps its own end, so lines
    // we do not write come back exactly as they were, whatever mixture of ends
    // the file has. New lines take the end of the first line that has one.
    bool eolSeen = false;
    size_t start = 0;
    while (start < rest.size()) {
        size_t at = start;
        while (at < rest.size() && unit(at) != '\r' && unit(at) != '\n') at += unitSize;
        std::string end;
        size_t next = at;
        if (at < rest.size()) {
            const bool crlf =
                unit(at) == '\r' && at + unitSize < rest.size() && unit(at + unitSize) == '\n';
            end = crlf ? "\r\n" : unit(at) == '\r' ? "\r" : "\n";
            next = at + end.size() * unitSize;
            if (!eolSeen) impl.eol = end;
            eolSeen = true;
        }
        const std::string_view bytesOfLine = rest.substr(start, at - start);
        Line parsed = parseLine(unitSize == 1 ? std::string(bytesOfLine)
                                              : decodeUtf16(bytesOfLine, bigEndian));
        parsed.end = std::move(end);
        if (unitSize != 1) parsed.original = std::string(rest.substr(start, next - start));
        impl.lines.push_back(std::move(parsed));
        start = next;
    }
    impl.finalEol = impl.lines.empty() || !impl.lines.back().end.empty();
    return doc;
}

ProfileDocument ProfileDocument::load(const fs::path& path, ReadStatus* status) {
    std::string bytes;
    const ReadStatus read = readWholeFile(path, bytes);
    if (status) *status = read;
    if (read != ReadStatus::Ok) {
        if (read == ReadStatus::Missing) errno = ENOENT;
        return ProfileDocument();
    }
    return fromText(bytes);
}

std::string ProfileDocument::text() const {
    std::string out = impl_->bom;
    for (const Line& line : impl_->lines) {
        if (!line.original.empty()) {
            out += line.original;
        } else if (impl_->encoding == Impl::Encoding::Bytes) {
            out += line.raw;
            out += line.end;
        } else {
            out += impl_->encode(line.raw + line.end);
        }
    }
    return out + impl_->tail;
}

bool ProfileDocument::canHold(std::string_view text) const {
    return impl_->encoding == Impl::Encoding::Bytes || isUtf8(text);
}

bool ProfileDocument::save(const fs::path& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A file nobody may write is read-only, for every user: the rename
        // below would otherwise replace it where its folder is writable.
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) return false;
    }
    std::string data = text();
    std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const std::span<const uint8_t> pieces[] = {piece};
    return writeFileAtomically(path, pieces);
}

std::optional<std::string> ProfileDocument::get(const std::string& section,
                                                const std::string& key) const {
    auto header = impl_->findSection(section);
    if (!header) return std::nullopt;
    auto at = impl_->findKey(*header, key);
    if (!at) return std::nullopt;
    std::string value = impl_->lines[*at].value;
    // A value in double quotes is read without them.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

void ProfileDocument::set(const std::string& section, const std::string& key,
                          const std::string& value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        throw std::invalid_argument("profile entry with a line break: " + key);
    }
    if (!canHold(section) || !canHold(key) || !canHold(value)) {
        throw std::invalid_argument("profile entry that is not UTF-8 text: " + key);
    }
    Impl& impl = *impl_;
    auto header = impl.findSection(section);
    if (!header) {
        if (!impl.lines.empty() && impl.lines.back().kind != Line::Kind::Blank) {
            impl.insert(impl.lines.size(), parseLine(""));
        }
        impl.insert(impl.lines.size(), parseLine("[" + section + "]"));
        impl.insert(impl.lines.size(), pairLine(key, value));
        return;
    }
    if (auto at = impl.findKey(*header, key)) {
        Line& line = impl.lines[*at];
        std::string end = line.end;
        line = pairLine(line.name, value);  // the key keeps its stored spelling
        line.end = end;
        return;
    }
    size_t end = impl.sectionEnd(*header);
    size_t after = *header + 1;
    for (size_t i = *header + 1; i < end; ++i) {
        if (impl.lines[i].kind == Line::Kind::Pair) after = i + 1;
    }
    impl.insert(after, pairLine(key, value));
}

int GetPrivateProfileIntW(const std::string& section, const std::string& key, int defaultValue,
                          const fs::path& path) {
    auto value = ProfileDocument::load(path).get(section, key);
    if (!value) return defaultValue;
    std::string_view s = *value;
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // Digits beyond 32 bits wrap around, so that an unsigned 32-bit value
    // written as such reads back as the same bits.
    uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + uint32_t(s[i] - '0');
    if (negative) v = 0u - v;
    return int(v);
}

std::string GetPrivateProfileStringW(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, size_t bufferChars,
                                     const fs::path& path) {
    if (bufferChars == 0) return {};
    auto value = ProfileDocument::load(path).get(section, key);
    return firstChars(value ? *value : defaultValue, bufferChars - 1);
}

bool WritePrivateProfileStringW(const std::string& section, const std::string& key,
                                const std::string& value, const fs::path& path) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        errno = EINVAL;
        return false;
    }
    std::string text;
    ProfileDocument doc;
    switch (readWholeFile(path, text)) {
        case ReadStatus::Failed:
            return false;  // never replace a file that could not be read
        case ReadStatus::Ok:
            doc = ProfileDocument::fromText(text);
            break;
        case ReadStatus::Missing:
            break;
    }
    doc.set(section, key, value);
    return doc.save(path);
}

}  // namespace qv::platform

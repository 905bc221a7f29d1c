#include "platform/scene/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace zibble {

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

/// Hands the parser one character at a time and remembers the last one handed out, so that a
/// check made while parsing can say where in the text it fired.
class TrackedChars {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChars(const char* at, const char** last_read) : at_(at), last_read_(last_read) {}
    reference operator*() const {
        *last_read_ = at_;
        return *at_;
    }
    TrackedChars& operator++() {
        ++at_;
        return *this;
    }
    TrackedChars operator++(int) {
        TrackedChars before = *this;
        ++at_;
        return before;
    }
    bool operator==(const TrackedChars& other) const { return at_ == other.at_; }

  private:
    const char* at_;
    const char** last_read_;
};

/// Builds the document, and refuses what the library's own builder lets through: a key given
/// twice in one object and nesting deeper than kMaxJsonDepth. The first problem ends the parse.
/// A key is looked up in the object being filled, so refusing a second one costs no extra copy.
class CheckedBuilder {
  public:
    CheckedBuilder(json& root, const char* text, const char* const& last_read)
        : root_(root), text_(text), last_read_(last_read) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const std::string& /*text*/) {
        return put(value);
    }
    // The parser clears its text before the next token, so the value may be taken over.
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(std::move(value)); }

    bool start_object(std::size_t /*size*/) { return open(json::value_t::object); }
    bool key(std::string& name) {
        auto& members = open_.back()->get_ref<json::object_t&>();
        const auto at = members.lower_bound(name);
        if (at != members.end() && at->first == name) {
            const std::string shown = name.size() > 80 ? name.substr(0, 80) + "..." : name;
            refuse_here("the key \"" + shown + "\" appears twice in one object");
            byte_ = opening_quote() + 1;  // point at the key, not at its end
            return false;
        }
        member_value_ = &members.emplace_hint(at, std::move(name), nullptr)->second;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) { return open(json::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        if (e.id == 406) {  // a number beyond the range of a double; point at its start
            byte_ = position >= token.size() ? position - token.size() + 1 : 1;
            message_ = "the number " + token + " is beyond the range of a double";
            return false;
        }
        byte_ = position;
        message_ = e.what();
        if (auto at = message_.find("syntax error"); at != std::string::npos)
            message_ = message_.substr(at);
        else if (auto end = message_.find("] "); end != std::string::npos)
            message_ = message_.substr(end + 2);
        return false;
    }

    /// Where the problem lies, counted in characters read (the first character is 1).
    std::size_t byte() const { return byte_; }
    const std::string& message() const { return message_; }

  private:
    /// Places a value: as the document, at the end of the open list, or as the value of the key
    /// just read. The place it took.
    template <class Value>
    json* place(Value&& value) {
        if (open_.empty()) {
            root_ = json(std::forward<Value>(value));
            return &root_;
        }
        if (json& list = *open_.back(); list.is_array()) {
            auto& items = list.get_ref<json::array_t&>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *member_value_ = json(std::forward<Value>(value));
        return member_value_;
    }
    template <class Value>
    bool put(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }
    bool open(json::value_t kind) {
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth))
            return refuse_here("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        open_.push_back(place(kind));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    // The parser has just read the closing quote of a string: its opening quote is the first
    // one before it that no odd run of backslashes escapes.
    std::size_t opening_quote() const {
        std::size_t at = static_cast<std::size_t>(last_read_ - text_);
        while (at > 0) {
            --at;
            if (text_[at] != '"') continue;
            std::size_t backslashes = 0;
            while (backslashes < at && text_[at - backslashes - 1] == '\\') ++backslashes;
            if (backslashes % 2 == 0) return at;
        }
        return 0;
    }
    bool refuse_here(std::string message) {
        byte_ = last_read_ ? static_cast<std::size_t>(last_read_ - text_) + 1 : 1;
        message_ = std::move(message);
        return false;
    }

    json& root_;
    const char* text_;
    const char* const& last_read_;
    std::vector<json*> open_;       // the objects and lists being filled, innermost last
    json* member_value_ = nullptr;  // where the value of the key just read goes
    std::size_t byte_ = 0;
    std::string message_;
};

/// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

/// Closes the file it holds when it goes.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

/// Why `path` could not be opened (`error` is the open's errno): the path is looked at again
/// only on this rare way.
std::string open_failure(const std::string& path, const std::string& where, int error) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return where + ": cannot open the file (no such file)";
    if (ec) return where + ": cannot open the file (" + ec.message() + ")";
    if (status.type() == fs::file_type::directory) return where + ": is a folder, not a file";
    if (status.type() != fs::file_type::regular) return where + ": not a regular file";
    return where + ": cannot read the file (" + std::generic_category().message(error) + ")";
}

bool read_exactly(int fd, std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // the file shrank while it was read
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string line_and_column(std::string_view text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

std::string read_text_file(const std::string& path, std::string& error) {
    const auto where = [&] { return printable_utf8(path); };  // a message may end up in JSON
    // The path is looked up once: opened without waiting (a pipe would wait for a writer), the
    // open file tells its kind and size.
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        error = open_failure(path, where(), errno);
        return {};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = where() + ": cannot read the file (" + std::generic_category().message(errno) + ")";
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        error = where() + ": is a folder, not a file";
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = where() + ": not a regular file";
        return {};
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > kMaxJsonFileBytes) {
        error = where() + ": larger than " +
                std::to_string(kMaxJsonFileBytes / (std::uintmax_t{1024} * 1024)) +
                " MB, too large to read";
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!read_exactly(file.fd, text)) {
        error = where() + ": cannot read the file (" + std::generic_category().message(errno) + ")";
        return {};
    }
    return text;
}

std::optional<json> parse_json_text(std::string_view text, const std::string& path,
                                    std::string& error) {
    try {
        json root;
        const char* last_read = nullptr;
        CheckedBuilder builder(root, text.data(), last_read);
        TrackedChars first(text.data(), &last_read);
        TrackedChars last(text.data() + text.size(), &last_read);
        if (json::sax_parse(first, last, &builder)) return root;
        error = printable_utf8(path + ":" + line_and_column(text, builder.byte()) + ": " +
                               builder.message());
    } catch (const std::exception& e) {  // the library's own limits, or memory
        error = printable_utf8(path + ": cannot read the JSON: " + e.what());
    }
    return std::nullopt;
}

std::optional<json> parse_json_file(const std::string& path, std::string& error) {
    error.clear();
    std::string text = read_text_file(path, error);
    if (!error.empty()) return std::nullopt;
    return parse_json_text(text, path, error);
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string points;
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            points.push_back(U'\uFFFD');
            text.remove_prefix(1);
            continue;
        }
        // The lead byte's payload bits, then six from each continuation byte.
        const auto lead = static_cast<unsigned char>(text[0]);
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        points.push_back(point);
        text.remove_prefix(length);
    }
    return points;
}

std::string printable_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            out += '?';
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace zibble

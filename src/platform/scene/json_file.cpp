#include "platform/scene/json_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>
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

/// Builds the document like the library's own builder, and refuses what the library lets
/// through: a key given twice in one object and nesting deeper than kMaxJsonDepth. The first
/// problem ends the parse.
class CheckedBuilder {
  public:
    CheckedBuilder(json& root, const char* text, const char* const& last_read)
        : dom_(root, false), text_(text), last_read_(last_read) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const std::string& text) {
        return dom_.number_float(value, text);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }

    bool start_object(std::size_t size) {
        if (!enter()) return false;
        keys_.emplace_back();
        return dom_.start_object(size);
    }
    bool key(std::string& name) {
        if (!keys_.back().insert(name).second) {
            const std::string shown = name.size() > 80 ? name.substr(0, 80) + "..." : name;
            refuse_here("the key \"" + shown + "\" appears twice in one object");
            byte_ = opening_quote() + 1;  // point at the key, not at its end
            return false;
        }
        return dom_.key(name);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }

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
    bool enter() {
        if (++depth_ <= kMaxJsonDepth) return true;
        return refuse_here("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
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

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    const char* text_;
    const char* const& last_read_;
    int depth_ = 0;
    std::vector<std::unordered_set<std::string>> keys_;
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
    const std::string where = printable_utf8(path);  // a message may end up in JSON
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        error = where + ": cannot open the file (no such file)";
        return {};
    }
    if (ec) {
        error = where + ": cannot open the file (" + ec.message() + ")";
        return {};
    }
    if (status.type() == fs::file_type::directory) {
        error = where + ": is a folder, not a file";
        return {};
    }
    if (status.type() != fs::file_type::regular) {
        error = where + ": not a regular file";
        return {};
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = where + ": cannot read the file (" + ec.message() + ")";
        return {};
    }
    if (size > kMaxJsonFileBytes) {
        error = where + ": larger than " + std::to_string(kMaxJsonFileBytes / (1024 * 1024)) +
                " MB, too large to read";
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = where + ": cannot read the file";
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

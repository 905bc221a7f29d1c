/*
 * Checks the text that goes into a store link, builds the link and opens it, and hides a button
 * when the settings name no store. Nothing is escaped here: host, keys and values are accepted as
 * they stand or refused, which is why the builder can join them by plain concatenation. The
 * functions that take the engine ask its asset store for the settings at each call and keep no
 * state between calls.
 */
#include "shared/store_link.h"

#include <cctype>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/device/services.h"
#include "shared/game_settings.h"

namespace zibble {

namespace {

bool is_label(std::string_view label) {
    // The empty test must come first, since `front()` and `back()` are undefined on an empty view.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    // `unsigned char` matters: a negative `char`, such as a UTF-8 byte, would be undefined
    // behaviour in `isalnum`.
    for (unsigned char c : label)
        if (!std::isalnum(c) && c != '-') return false;
    return true;
}

bool is_unreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

/// At most `limit` bytes of `text`, not cut inside a UTF-8 character, for a message.
std::string shortened(std::string_view text, size_t limit = 64) {
    if (text.size() <= limit) return std::string(text);
    // `text[end]` is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so it moves back: with a two-byte character at 63 and 64, `end` becomes 63.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace

bool is_bare_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (size_t start = 0;;) {
        size_t dot = host.find('.', start);
        // Without a further dot the length is still larger than what remains, so `substr` takes
        // the rest. "a..b" and "a." both fail here on an empty label.
        if (!is_label(host.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool is_encoded_query_value(std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = value[i];
        if (is_unreserved(c)) continue;
        // Both digits must lie inside the text: "%41" passes with 2 < 3, "%4" fails with 2 < 2.
        bool escape = c == '%' && i + 2 < value.size() &&
                      std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
                      std::isxdigit(static_cast<unsigned char>(value[i + 2]));
        if (!escape) return false;
        i += 2;
    }
    return true;
}

std::optional<std::string> store_details_link(std::string_view host, const QueryPairs& query,
                                              std::string& error) {
    if (host.empty()) {
        error = "the settings name no store (\"storeHost\" is empty)";
        return std::nullopt;
    }
    if (!is_bare_host_name(host)) {
        error = "the store host \"" + std::string(host) + "\" is not a bare host name";
        return std::nullopt;
    }
    std::string link = "https://" + std::string(host) + "/store/apps/details";
    char separator = '?';
    for (const auto& [key, value] : query) {
        if (key.empty() || !is_encoded_query_value(key) || !is_encoded_query_value(value)) {
            error =
                "the store link query \"" + key + "=" + value + "\" is not percent-encoded text";
            return std::nullopt;
        }
        link += separator + key + "=" + value;
        separator = '&';
    }
    return link;
}

std::string link_settings_problem(const GameSettings& settings) {
    if (!settings.storeHost.empty() && !is_bare_host_name(settings.storeHost))
        return "\"storeHost\" \"" + shortened(settings.storeHost) +
               "\" is not a bare host name (letters, digits, hyphens and dots only, no scheme, "
               "port or path)";
    if (!is_encoded_query_value(settings.reviewId))
        return "\"reviewId\" \"" + shortened(settings.reviewId) + "\" is not percent-encoded text";
    return {};
}

bool built_without_store(Engine& engine) {
    std::string error;
    const GameSettings* settings =
        engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    return settings && settings->storeHost.empty();
}

bool hide_without_store(Engine& engine, SceneObject& button) {
    if (!built_without_store(engine)) return false;
    button.set_active(false);
    return true;
}

void open_store_details(Engine& engine, const QueryPairs& query) {
    std::string error;
    const GameSettings* settings =
        engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    std::optional<std::string> link;
    // If the load failed, `link` stays empty, so both kinds of failure end in the one log call
    // below.
    if (settings) link = store_details_link(settings->storeHost, query, error);
    if (!link) {
        engine.log(LogLevel::Error, "store link not opened: " + error);
        return;
    }
    engine.system<Services>().open_url(*link);
}

}  // namespace zibble

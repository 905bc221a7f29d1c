#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zibble {

class Engine;

/// This game's package identifier in the app store.
inline constexpr std::string_view kGamePackageId = "com.Pellovar.tallykite";

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

/// A bare host name: dot-separated labels of letters, digits and inner hyphens (no scheme,
/// port, path or user part).
bool is_bare_host_name(std::string_view host);

/// Query text that is already percent-encoded: unreserved characters and %HH only, so it goes
/// into a link as it stands and is never encoded twice.
bool is_encoded_query_value(std::string_view value);

/// https://HOST/store/apps/details?KEY=VALUE&... ; nullopt with `error` set when the host is not
/// a bare host name or a key or value is not encoded query text.
std::optional<std::string> store_details_link(std::string_view host, const QueryPairs& query,
                                              std::string& error);

/// Opens the store details page with the query given, on the store host of the game settings.
/// When the settings cannot be read or the link would be malformed, nothing opens and the
/// reason is logged at error level.
void open_store_details(Engine& engine, const QueryPairs& query);

}  // namespace zibble

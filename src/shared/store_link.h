#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zibble {

class Engine;
class GameSettings;
class SceneObject;

/// This game's package identifier in the app store.
inline constexpr std::string_view kGamePackageId = "com.Pellovar.tallykite";

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

/// A bare host name: dot-separated labels of 1 to 63 letters, digits and inner hyphens, 253
/// characters at most (no scheme, port, path, user part, space or escape).
bool is_bare_host_name(std::string_view host);

/// Query text that is already percent-encoded: unreserved characters and %HH only, so it goes
/// into a link as it stands and is never encoded twice.
bool is_encoded_query_value(std::string_view value);

/// https://HOST/store/apps/details?KEY=VALUE&... ; nullopt with `error` set when the host is not
/// a bare host name or a key or value is not encoded query text.
std::optional<std::string> store_details_link(std::string_view host, const QueryPairs& query,
                                              std::string& error);

/// What is wrong with the store settings (a store host that is neither empty nor a bare host
/// name, a review identifier that is not encoded query text); empty when nothing is.
std::string link_settings_problem(const GameSettings& settings);

/// Whether the game settings leave the store out (an empty store host). Settings that cannot
/// be read do not: the store buttons stay, and a press says what is wrong.
bool built_without_store(Engine& engine);

/// Hides `button` (makes its object inactive) when the settings name no store, so that a build
/// without one shows no button that would lead nowhere. True when it was hidden.
bool hide_without_store(Engine& engine, SceneObject& button);

/// Opens the store details page with the query given, on the store host of the game settings.
/// When the settings cannot be read or the link would be malformed, nothing opens and the
/// reason is logged at error level.
void open_store_details(Engine& engine, const QueryPairs& query);

}  // namespace zibble

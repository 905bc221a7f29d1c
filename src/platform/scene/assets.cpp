#include "platform/scene/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/scene/json_file.h"

namespace zibble {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 255;  // what file systems allow for one name
// A picture's header decides how much memory decoding it takes, whatever the file's size: a
// few bytes can claim gigabytes. The game's largest picture is well under this.
constexpr std::uint32_t kMaxImageSide = 4096;  // pixels
constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kMaxDecodedImageBytes = 64 * kMegabyte;  // as RGBA
// The root element and its viewBox come first; the rest of an SVG is not read here.
constexpr size_t kSvgHeadBytes = size_t{64} * 1024;

}  // namespace

// The name is taken from path_ because the parameter has already been moved from. Only the last
// extension goes: "a/b.c.png" gives "b.c".
Asset::Asset(std::string path) : path_(std::move(path)) {
    name_ = fs::path(path_).stem().string();
}

// First, as the scene library and the other systems read through it.
ZIBBLE_ENGINE_SYSTEM(AssetStore, 10) {
    return std::make_unique<AssetStore>(config.asset_root);
}

AssetStore::AssetStore(std::string root) : root_(std::move(root)) {}

// The store must outlive the scope, which keeps a reference to it. The counter is mutable, so a
// const store can be scoped.
AssetStore::FolderCheckScope::FolderCheckScope(const AssetStore& store) : store_(store) {
    ++store_.folder_scopes_;
}

AssetStore::FolderCheckScope::~FolderCheckScope() {
    // Scopes may nest: with two alive, the first to end leaves the count at 1 and keeps the
    // findings.
    if (--store_.folder_scopes_ == 0) store_.plain_folders_.clear();
}

std::string AssetStore::full_path(std::string_view relative) const {
    // What joining the two as paths gives, without taking either apart into its names.
    if (root_.empty() || (!relative.empty() && relative.front() == '/'))
        return std::string(relative);
    // The root is not empty here, as back() requires. Both "assets" and "assets/" joined with
    // "a/b.png" give "assets/a/b.png".
    std::string joined = root_;
    if (joined.back() != '/') joined += '/';
    return joined.append(relative);
}

bool AssetStore::provide(std::unique_ptr<Asset> asset) {
    std::string path = asset->path();
    return cache_.emplace(std::move(path), std::move(asset)).second;
}

// Path order comes from the map's keys. The pointers stay owned by the cache.
std::vector<const Image*> AssetStore::images() const {
    std::vector<const Image*> found;
    for (const auto& [path, asset] : cache_)
        if (const auto* image = dynamic_cast<const Image*>(asset.get())) found.push_back(image);
    return found;
}

namespace {

/// True when `is_it` holds for one of the names between the slashes of `path` (empty ones
/// left out).
template <class Test>
bool any_part(std::string_view path, Test is_it) {
    // For "a//b" this tests "a", skips the empty name between the slashes, then tests "b". Both
    // min() calls cover the last name, where find() returns npos and there is no slash to remove.
    while (!path.empty()) {
        const size_t slash = std::min(path.find('/'), path.size());
        if (slash > 0 && is_it(path.substr(0, slash))) return true;
        path.remove_prefix(std::min(slash + 1, path.size()));
    }
    return false;
}

}  // namespace

bool AssetStore::is_safe_relative_path(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' ||
        relative.find('\\') != std::string_view::npos)
        return false;
    // Whole names are compared, so "a..b/c.png" passes and "a/../c.png" does not. This looks at
    // the text alone; links are left to regular_file.
    return !any_part(relative, [](std::string_view part) { return part == ".."; });
}

// Checks each folder prefix: for "a/b/c.png" these are "a" and "a/b". The last name is not looked
// at, so the caller has to check the file itself.
bool AssetStore::passes_through_link(std::string_view relative) const {
    for (size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string_view folder = relative.substr(0, slash);
        // A doubled slash yields a prefix such as "a/", which names the folder already checked as
        // "a".
        if (folder.empty() || folder.back() == '/' || plain_folders_.contains(folder)) continue;
        std::error_code ec;
        // The status call runs before ec is read. A failure counts as a link, which sends the
        // caller to the full comparison of resolved paths.
        if (fs::is_symlink(fs::symlink_status(full_path(folder), ec)) || ec) return true;
        // Without a live scope nothing would clear the set, and a folder later replaced by a link
        // would still pass as plain.
        if (folder_scopes_ > 0) plain_folders_.emplace(folder);
    }
    return false;
}

std::string AssetStore::regular_file(std::string_view relative, std::string_view kind,
                                     std::string& error) const {
    const auto quoted = [&] { return "\"" + printable_utf8(relative) + "\""; };
    // Tested before the file system is asked, so the message can state the limit. A name of
    // exactly 255 bytes passes.
    if (any_part(relative, [](std::string_view part) { return part.size() > kMaxNameBytes; })) {
        error = std::string(kind) + " path has a name over " + std::to_string(kMaxNameBytes) +
                " bytes: " + quoted();
        return {};
    }
    std::string file = full_path(relative);
    std::error_code ec;
    // The file's own entry tells whether it is a link; only a link needs a second look.
    fs::file_status status = fs::symlink_status(file, ec);
    const bool file_is_link = fs::is_symlink(status);
    if (file_is_link) status = fs::status(file, ec);
    // This comes before the test of ec because a missing file may set ec too. A link whose target
    // is gone also ends here.
    if (status.type() == fs::file_type::not_found) {
        error = "no such " + std::string(kind) + ": " + quoted();
        return {};
    }
    if (ec) {
        error = "cannot open " + std::string(kind) + " " + quoted() + ": " + ec.message();
        return {};
    }
    if (status.type() != fs::file_type::regular) {
        error = std::string(kind) + " " + quoted() +
                (status.type() == fs::file_type::directory ? " is a folder, not a file"
                                                           : " is not a regular file");
        return {};
    }
    // A link inside the folder may lead anywhere; only what stays in the folder is an asset.
    // Without a link among the path's parts below the root, the file is inside as it stands.
    if (!file_is_link && !passes_through_link(relative)) return file;
    // Each step runs only if the one before succeeded. With the real root "/r/assets",
    // "/r/assets/img/x.png" becomes "img/x.png" and is accepted, while "/r/other/x.png" becomes
    // "../other/x.png" and is refused. The test for an empty path must precede *inside.begin().
    const fs::path real = fs::canonical(file, ec);
    const fs::path real_root = ec ? fs::path() : fs::canonical(root_, ec);
    const fs::path inside = ec ? fs::path() : real.lexically_relative(real_root);
    if (ec || inside.empty() || *inside.begin() == "..") {
        error = std::string(kind) + " " + quoted() + " leads out of the asset folder";
        return {};
    }
    return file;
}

// The unnamed pointer only selects the overload; load() passes null. The sound's contents are not
// read here.
std::unique_ptr<AudioClip> AssetStore::load_asset(AudioClip*, const std::string& relative,
                                                  std::string& error) {
    if (regular_file(relative, "sound file", error).empty()) return nullptr;
    return std::make_unique<AudioClip>(relative);
}

namespace {

/// What the header of a picture says about its size.
enum class PictureSize {
    Read,      // width and height are set
    Unknown,   // no header, or no size in it
    TooLarge,  // width and height are set, and decoding them would not fit the budget
};

PictureSize within_budget(std::uint64_t w, std::uint64_t h, int& width, int& height) {
    if (w == 0 || h == 0) return PictureSize::Unknown;
    // The sides are held as they stand only where they fit an int; the message names them.
    const std::uint64_t shown_limit = std::numeric_limits<int>::max();
    width = static_cast<int>(std::min(w, shown_limit));
    height = static_cast<int>(std::min(h, shown_limit));
    if (w > kMaxImageSide || h > kMaxImageSide || w * h * 4 > kMaxDecodedImageBytes)
        return PictureSize::TooLarge;
    return PictureSize::Read;
}

PictureSize read_png_size(std::istream& in, int& width, int& height) {
    std::array<unsigned char, 24> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return PictureSize::Unknown;
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P',  'N',  'G',
                                                            0x0d, 0x0a, 0x1a, 0x0a};
    if (!std::equal(signature.begin(), signature.end(), header.begin()))
        return PictureSize::Unknown;
    auto be32 = [&](size_t at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
    };
    return within_budget(be32(16), be32(20), width, height);
}

/// The four numbers of `viewBox="x y width height"` at `at` (just past the attribute name).
std::optional<std::array<double, 4>> read_view_box(const std::string& text, size_t at) {
    auto skip_blanks = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    };
    skip_blanks();
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    ++at;
    skip_blanks();
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    // The value must close with the same quote character that opened it.
    const size_t end = text.find(text[at], at + 1);
    if (end == std::string::npos) return std::nullopt;
    std::istringstream numbers(text.substr(at + 1, end - at - 1));
    std::array<double, 4> box{};
    // Commas and blanks both separate, so "0,0 24 32" gives 0, 0, 24, 32. At the end peek()
    // returns EOF, which stops the skipping, and the next read fails if numbers are lacking.
    for (double& value : box) {
        while (numbers.peek() == ',' || std::isspace(numbers.peek())) numbers.get();
        if (!(numbers >> value) || !std::isfinite(value)) return std::nullopt;
    }
    return box;
}

// Reads the size from the viewBox attribute of the root element.
PictureSize read_svg_size(std::istream& in, int& width, int& height) {
    std::string text(kSvgHeadBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    for (size_t at = text.find("viewBox"); at != std::string::npos;
         at = text.find("viewBox", at + 1)) {
        std::optional<std::array<double, 4>> box = read_view_box(text, at + 7);
        if (!box) continue;
        const double w = (*box)[2], h = (*box)[3];
        if (!(w >= 1 && h >= 1)) return PictureSize::Unknown;
        // Beyond any budget either way; kept within what the cast can hold.
        constexpr double kFar = 1e9;
        return within_budget(static_cast<std::uint64_t>(std::min(w, kFar)),
                             static_cast<std::uint64_t>(std::min(h, kFar)), width, height);
    }
    return PictureSize::Unknown;
}

}  // namespace

std::unique_ptr<Image> AssetStore::load_asset(Image*, const std::string& relative,
                                              std::string& error) {
    std::string file = regular_file(relative, "image file", error);
    if (file.empty()) return nullptr;
    const std::string quoted = "\"" + printable_utf8(relative) + "\"";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read image file " + quoted + ": " + std::strerror(errno);
        return nullptr;
    }
    int width = 0, height = 0;
    bool svg = fs::path(relative).extension() == ".svg";
    switch (svg ? read_svg_size(in, width, height) : read_png_size(in, width, height)) {
        case PictureSize::Read:
            return std::make_unique<Image>(relative, width, height);
        case PictureSize::TooLarge: {
            const std::uint64_t decoded = std::uint64_t(width) * std::uint64_t(height) * 4;
            error = "image file " + quoted + " is " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels (" + std::to_string(decoded / kMegabyte) +
                    " MB decoded), over the " + std::to_string(kMaxImageSide) +
                    " pixels a side and " + std::to_string(kMaxDecodedImageBytes / kMegabyte) +
                    " MB a picture may take";
            return nullptr;
        }
        case PictureSize::Unknown:
            break;
    }
    if (in.bad()) {
        error = "cannot read image file " + quoted + ": " + std::strerror(errno);
        return nullptr;
    }
    error = "not a PNG or SVG image with a size: " + quoted;
    return nullptr;
}

}  // namespace zibble

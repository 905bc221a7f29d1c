#include "platform/scene/assets.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>

namespace zibble {

Asset::Asset(std::string path) : path_(std::move(path)) {
    name_ = std::filesystem::path(path_).stem().string();
}

AssetStore::AssetStore(std::string root) : root_(std::move(root)) {}

std::string AssetStore::full_path(std::string_view relative) const {
    return (std::filesystem::path(root_) / relative).string();
}

std::vector<const Image*> AssetStore::images() const {
    std::vector<const Image*> found;
    for (const auto& [path, asset] : cache_)
        if (auto* image = dynamic_cast<const Image*>(asset.get())) found.push_back(image);
    return found;
}

bool AssetStore::is_safe_relative_path(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != relative.npos)
        return false;
    for (const auto& part : std::filesystem::path(relative))
        if (part == "..") return false;
    return true;
}

std::unique_ptr<AudioClip> AssetStore::load_asset(AudioClip*, const std::string& relative,
                                                  std::string& error) {
    if (!std::filesystem::is_regular_file(full_path(relative))) {
        error = "no such sound file: \"" + relative + "\"";
        return nullptr;
    }
    return std::make_unique<AudioClip>(relative);
}

namespace {

bool read_png_size(const std::string& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P',  'N',  'G',
                                                            0x0d, 0x0a, 0x1a, 0x0a};
    if (!std::equal(signature.begin(), signature.end(), header.begin())) return false;
    auto be32 = [&](size_t at) {
        return static_cast<int>(std::uint32_t{header[at]} << 24 |
                                std::uint32_t{header[at + 1]} << 16 |
                                std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]});
    };
    width = be32(16);
    height = be32(20);
    return width > 0 && height > 0;
}

// Reads width and height attributes (or the viewBox) of the root element.
bool read_svg_size(const std::string& file, int& width, int& height) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    static const std::regex view_box(
        R"re(viewBox\s*=\s*"\s*[-\d.]+[\s,]+[-\d.]+[\s,]+([\d.]+)[\s,]+([\d.]+))re");
    if (!std::regex_search(text, m, view_box)) return false;
    width = static_cast<int>(std::stod(m[1]));
    height = static_cast<int>(std::stod(m[2]));
    return width > 0 && height > 0;
}

}  // namespace

std::unique_ptr<Image> AssetStore::load_asset(Image*, const std::string& relative,
                                              std::string& error) {
    std::string file = full_path(relative);
    int width = 0, height = 0;
    bool svg = std::filesystem::path(relative).extension() == ".svg";
    if (!std::filesystem::is_regular_file(file)) {
        error = "no such image file: \"" + relative + "\"";
        return nullptr;
    }
    if (!(svg ? read_svg_size(file, width, height) : read_png_size(file, width, height))) {
        error = "not a PNG or SVG image with a size: \"" + relative + "\"";
        return nullptr;
    }
    return std::make_unique<Image>(relative, width, height);
}

}  // namespace zibble

#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine_system.h"

namespace zibble {

/// A file under the asset folder, loaded once and shared by everything that names it.
class Asset {
  public:
    virtual ~Asset() = default;
    /// Path relative to the asset folder, as scene files write it.
    const std::string& path() const { return path_; }
    /// File name without folder and extension ("notmatch" for "sounds/notmatch.ogg").
    const std::string& name() const { return name_; }

  protected:
    explicit Asset(std::string path);

  private:
    std::string path_;
    std::string name_;
};

/// A sound file; the audio backend decodes it when it is first played.
class AudioClip : public Asset {
  public:
    explicit AudioClip(std::string path) : Asset(std::move(path)) {}
};

/// A picture (PNG or SVG) with its natural size in pixels; the renderer loads the pixels.
class Image : public Asset {
  public:
    Image(std::string path, int width_px, int height_px)
        : Asset(std::move(path)), width_px_(width_px), height_px_(height_px) {}
    int width_px() const { return width_px_; }
    int height_px() const { return height_px_; }

  private:
    int width_px_;
    int height_px_;
};

/// Loads and caches assets by their relative path. Asset kinds provide
/// `static std::unique_ptr<T> load(AssetStore&, const std::string& path, std::string& error)`.
class AssetStore : public EngineSystem {
  public:
    explicit AssetStore(std::string root);
    const std::string& root() const { return root_; }
    std::string full_path(std::string_view relative) const;
    /// Rejects absolute paths and any ".." so that files can only name assets.
    static bool is_safe_relative_path(std::string_view relative);
    /// The full path of the regular file that `relative` names inside the asset folder, or ""
    /// with `error` set: for a name over 255 bytes, a missing file ("no such KIND: "PATH""), a
    /// folder or another kind of file, and a link that leads out of the asset folder.
    std::string regular_file(std::string_view relative, std::string_view kind,
                             std::string& error) const;
    /// Every picture loaded so far, in path order.
    std::vector<const Image*> images() const;

    /// While one of these lives, a folder that regular_file has found to be no link is not
    /// looked at again: a scene with the templates and assets it names is read as one piece,
    /// and its files share a few folders. When the last one ends the findings are dropped, so
    /// the next reading sees the folder as it is then.
    class FolderCheckScope {
      public:
        explicit FolderCheckScope(const AssetStore& store);
        ~FolderCheckScope();
        FolderCheckScope(const FolderCheckScope&) = delete;
        FolderCheckScope& operator=(const FolderCheckScope&) = delete;

      private:
        const AssetStore& store_;
    };

    /// Serves `asset` for its path from now on, as if the file held it (a setting given on the
    /// command line). False when that path was loaded already.
    bool provide(std::unique_ptr<Asset> asset);

    template <class T>
    const T* load(const std::string& relative, std::string& error) {
        if (!is_safe_relative_path(relative)) {
            error = "asset path must be relative and stay inside the asset folder: \"" + relative +
                    "\"";
            return nullptr;
        }
        auto it = cache_.find(relative);
        if (it != cache_.end()) {
            if (auto* typed = dynamic_cast<const T*>(it->second.get())) return typed;
            error = "asset \"" + relative + "\" is already in use as another kind of asset";
            return nullptr;
        }
        std::unique_ptr<T> loaded = load_asset(static_cast<T*>(nullptr), relative, error);
        if (!loaded) return nullptr;
        const T* result = loaded.get();
        cache_.emplace(relative, std::move(loaded));
        return result;
    }

  private:
    template <class T>
    std::unique_ptr<T> load_asset(T*, const std::string& relative, std::string& error) {
        return T::load(*this, relative, error);
    }
    std::unique_ptr<AudioClip> load_asset(AudioClip*, const std::string& relative,
                                          std::string& error);
    std::unique_ptr<Image> load_asset(Image*, const std::string& relative, std::string& error);
    /// True when a folder on the way to `relative` is a link, or cannot be looked at.
    bool passes_through_link(std::string_view relative) const;

    std::string root_;
    std::map<std::string, std::unique_ptr<Asset>, std::less<>> cache_;
    // Folders below the root found to be no link, kept while a FolderCheckScope lives.
    mutable std::set<std::string, std::less<>> plain_folders_;
    mutable int folder_scopes_ = 0;
};

}  // namespace zibble

// What the fuzz targets share: a scratch asset folder with one file of each kind, and a way to
// hand an input to a reader that takes a file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

namespace zibble::fuzzing {

/// A copy of the game's asset folder for this process under the temporary folder, removed at
/// exit, so that inputs can name the game's own pictures, sounds, sound sets and templates.
inline const std::filesystem::path& asset_folder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        fs::path root = fs::temp_directory_path() / ("zibble-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::copy(ZIBBLE_ASSET_DIR, root, fs::copy_options::recursive);
        static const std::string to_remove = root.string();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(to_remove, ec);
        });
        return root;
    }();
    return folder;
}

/// Writes the input to `relative` in the asset folder; returns the full path.
inline std::string write_input(const std::string& relative, const std::uint8_t* data,
                               std::size_t size) {
    std::filesystem::path file = asset_folder() / relative;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file.string();
}

/// The engine logs every refusal to std::cerr; at fuzzing speed that is noise, so it goes
/// nowhere. The sanitizers' reports do not pass through std::cerr and still show.
inline void silence_logs() {
    struct Nowhere : std::streambuf {
        int overflow(int c) override { return c; }
    };
    static Nowhere nowhere;
    std::cerr.rdbuf(&nowhere);
}

/// Stops the run with a message when a reader broke its promise; the fuzzer keeps the input.
inline void require(bool promise_kept, const char* promise) {
    if (promise_kept) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace zibble::fuzzing

#include "platform/sdl/link_opener.h"

#include <SDL.h>

#include <cstdlib>
#include <map>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#elif defined(__unix__) && !defined(__ANDROID__)
#include <spawn.h>
#include <sys/wait.h>
#define ZIBBLE_SPAWNS_LINK_OPENER 1
// The C library declares it only for some feature macros; the standard one is this.
extern char** environ;  // NOLINT(readability-redundant-declaration)
#endif

#ifdef __EMSCRIPTEN__
// A blocked pop-up leaves window.open without a window. The new page gets no way back to this
// one (opener cleared), which "noopener" would also do but then hide whether it opened.
EM_JS(int, zibble_open_in_page, (const char* url), {
    const opened = window.open(UTF8ToString(url), "_blank");
    if (!opened) return 0;
    opened.opener = null;
    return 1;
});

// The copy itself finishes later; a page without the clipboard interface says no at once.
EM_JS(int, zibble_copy_in_page, (const char* text), {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function(error) {
        console.warn("zibble: the clipboard took nothing:", error);
    });
    return 1;
});
#endif

namespace zibble::sdl {

namespace {

#if defined(ZIBBLE_SPAWNS_LINK_OPENER)
class ProgramLinkOpener : public LinkOpener {
  public:
    explicit ProgramLinkOpener(std::string program) : program_(std::move(program)) {}

    bool start(const std::string& url) override {
        // The link is one argument of its own, never read by a shell.
        std::string program = program_;
        std::string link = url;
        char* argv[] = {program.data(), link.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
        running_[pid] = url;
        return true;
    }

    std::vector<std::string> failures() override {
        std::vector<std::string> failed;
        for (auto it = running_.begin(); it != running_.end();) {
            int status = 0;
            pid_t done = waitpid(it->first, &status, WNOHANG);
            if (done == 0) {
                ++it;
                continue;
            }
            bool ok = done == it->first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) failed.push_back(it->second);
            it = running_.erase(it);
        }
        return failed;
    }

  private:
    std::string program_;
    std::map<pid_t, std::string> running_;  // openers not yet ended, with their links
};
#else
class SdlLinkOpener : public LinkOpener {
  public:
    bool start(const std::string& url) override {
#ifdef __EMSCRIPTEN__
        return zibble_open_in_page(url.c_str()) != 0;
#else
        return SDL_OpenURL(url.c_str()) == 0;
#endif
    }
};
#endif

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int high = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : -1;
        int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::unique_ptr<LinkOpener> system_link_opener() {
#if defined(ZIBBLE_SPAWNS_LINK_OPENER)
    const char* program = std::getenv("ZIBBLE_LINK_OPENER");
    return std::make_unique<ProgramLinkOpener>(program && *program ? program : "xdg-open");
#else
    return std::make_unique<SdlLinkOpener>();
#endif
}

bool copy_to_clipboard(const std::string& text) {
#ifdef __EMSCRIPTEN__
    return zibble_copy_in_page(text.c_str()) != 0;
#else
    return SDL_SetClipboardText(text.c_str()) == 0;
#endif
}

std::string mail_link_body(const std::string& url) {
    constexpr std::string_view kStart = "mailto:";
    constexpr std::string_view kBody = "body=";
    if (!url.starts_with(kStart)) return {};
    size_t query = url.find('?');
    if (query == std::string::npos) return {};
    for (size_t from = query + 1; from < url.size();) {
        size_t end = url.find('&', from);
        if (end == std::string::npos) end = url.size();
        std::string_view pair(url.data() + from, end - from);
        if (pair.starts_with(kBody)) return percent_decode(pair.substr(kBody.size()));
        from = end + 1;
    }
    return {};
}

}  // namespace zibble::sdl

#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zibble::sdl {

/// Hands links to the system outside the game (the desktop's browser or mail program, the
/// page's browser) and learns whether that worked.
class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    /// Starts opening `url`. False when that failed at once.
    virtual bool start(const std::string& url) = 0;
    /// The links that failed later, since the last call (the opener program gave up).
    virtual std::vector<std::string> failures() { return {}; }
};

/// The platform's own opener. On a Linux or BSD desktop it runs the program that
/// ZIBBLE_LINK_OPENER names (default xdg-open) with the link as its only argument, without a
/// shell, and watches how it ends; elsewhere it asks SDL, and in a page the browser.
std::unique_ptr<LinkOpener> system_link_opener();

/// Puts `text` on the system's clipboard (the page's, in a browser). False when there is none
/// to take it.
bool copy_to_clipboard(const std::string& text);

/// The text of a share mail link ("mailto:?subject=...&body=..."), decoded; empty for any
/// other link.
std::string mail_link_body(const std::string& url);

}  // namespace zibble::sdl

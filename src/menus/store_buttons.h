#pragma once

#include <string_view>

#include "platform/core/component.h"

namespace zibble {

/// The sibling app that the more-games button shows in the store.
inline constexpr std::string_view kSiblingPackageId = "com.Pellovar.reedmoth";

/// The rate button: this game's store page with the review identifier of the settings.
class normalreviewscript : public Component {
  public:
    void openreviewscript();
};

/// The store page of the sibling app.
class openarabicgame : public Component {
  public:
    void openarabicgamesbutton();
};

}  // namespace zibble

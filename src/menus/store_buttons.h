#pragma once

#include <string_view>

#include "platform/core/component.h"

namespace zibble {

/// The sibling app that the more-games button shows in the store.
inline constexpr std::string_view kSiblingPackageId = "com.Pellovar.reedmoth";

/// The rate button: this game's store page with the review identifier of the settings. In a
/// build without a store its object hides before the first frame.
class normalreviewscript : public Component {
  public:
    void start() override;
    void openreviewscript();
};

/// The store page of the sibling app; hidden like the rate button.
class openarabicgame : public Component {
  public:
    void start() override;
    void openarabicgamesbutton();
};

}  // namespace zibble

#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zibble {

/// A scene of the level manager's catalogue; its build index is its place in the list, from 1.
struct CatalogueScene {
    std::string_view operation;  // the level manager's operation that loads it by name
    std::string_view name;
};

/// A category of levels: build indices `first` to `last`, played in a cycle.
struct CatalogueCategory {
    std::string_view name;
    std::string_view operation;  // the level manager's operation that opens it on a drawn level
    std::string_view page;       // its page in the category menu
    int first;
    int last;

    constexpr int levels() const { return last - first + 1; }
    constexpr bool holds(int index) const { return first <= index && index <= last; }
    /// The level after one of its own: the next, and after the last the first again.
    constexpr int after(int index) const { return index == last ? first : index + 1; }
};

/// The whole catalogue: the scenes in build-index order, the categories, and the level
/// controller classes in the order of the place in a category that each serves.
struct Catalogue {
    std::span<const CatalogueScene> scenes;
    std::span<const CatalogueCategory> categories;
    std::span<const std::string_view> controllers;

    /// The scene at a build index, or nullptr outside the catalogue.
    constexpr const CatalogueScene* scene_at(int index) const {
        if (index < 1 || static_cast<size_t>(index) > scenes.size()) return nullptr;
        return &scenes[static_cast<size_t>(index - 1)];
    }
    /// The category whose levels hold a build index, or nullptr.
    constexpr const CatalogueCategory* category_of(int index) const {
        for (const CatalogueCategory& category : categories)
            if (category.holds(index)) return &category;
        return nullptr;
    }
    /// The level after a build index, by its category; none for a scene that is no level.
    constexpr std::optional<int> next_level(int index) const {
        const CatalogueCategory* category = category_of(index);
        if (!category) return std::nullopt;
        return category->after(index);
    }
    /// Where the controller class of a place (0 for the first level of a category) serves.
    constexpr size_t controller_place(std::string_view controller) const {
        for (size_t place = 0; place < controllers.size(); ++place)
            if (controllers[place] == controller) return place;
        return controllers.size();
    }
};

/// One entry of a routing table: the build index of the level played and of the one that follows.
struct LevelStep {
    int from;
    int to;
    friend bool operator==(const LevelStep&, const LevelStep&) = default;
};

/// The entry of the routing table of the controller of `place` for one category: its level at
/// that place and the level after it; none when the category is shorter.
constexpr std::optional<LevelStep> step_of_place(const CatalogueCategory& category, size_t place) {
    if (place >= static_cast<size_t>(category.levels())) return std::nullopt;
    const int from = category.first + static_cast<int>(place);
    return LevelStep{from, category.after(from)};
}

/// How many entries the routing table of the controller of `place` has.
constexpr size_t steps_of_place_count(const Catalogue& catalogue, size_t place) {
    size_t count = 0;
    for (const CatalogueCategory& category : catalogue.categories)
        if (step_of_place(category, place)) ++count;
    return count;
}

/// The routing table of the controller of `place`, in category order.
inline std::vector<LevelStep> steps_of_place(const Catalogue& catalogue, size_t place) {
    std::vector<LevelStep> steps;
    for (const CatalogueCategory& category : catalogue.categories)
        if (auto step = step_of_place(category, place)) steps.push_back(*step);
    return steps;
}

}  // namespace zibble

#include "catalogue_table.h"  // kCatalogue and its operation lists, written from the catalogue

// The preferences reader and writer: any bytes as the preferences file; then the input's own
// halves as a name and a value. Nothing may throw, and what a save writes must read back.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/device/preferences.h"
#include "platform/scene/json_file.h"

using namespace zibble;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::asset_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzzing::write_input("preferences.json", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> reports;
    auto report = [&](const std::string& m) { reports.push_back(m); };

    Preferences prefs(file, report);
    std::string error;
    std::optional<nlohmann::json> values = Preferences::parse(text, file, error);
    fuzzing::require(values.has_value() == reports.empty(), "a file is read or reported");
    if (values)
        for (const auto& [key, value] : values->items()) {
            prefs.get_int(key);
            prefs.get_float(key);
            prefs.get_string(key);
        }
    for (const std::string& r : reports) fuzzing::require(is_valid_utf8(r), "reports are UTF-8");

    const std::string key = text.substr(0, size / 2), value = text.substr(size / 2);
    float number = 0;
    if (size >= sizeof number) std::memcpy(&number, data, sizeof number);
    const bool took_string = prefs.set_string(key, value);
    const bool took_number = prefs.set_float(key + "#", number);
    fuzzing::require(took_string == (is_valid_utf8(key) && is_valid_utf8(value)),
                     "strings are taken exactly when they are UTF-8");
    fuzzing::require(took_number == (is_valid_utf8(key) && std::isfinite(number)),
                     "numbers are taken exactly when finite");
    // With nothing taken there is nothing to save, and an unreadable file stays as it was.
    if ((took_string || took_number) && prefs.save()) {
        reports.clear();
        Preferences again(file, report);
        fuzzing::require(reports.empty(), "a saved file reads back");
        if (took_string) fuzzing::require(again.get_string(key) == value, "a string reads back");
        if (took_number)
            fuzzing::require(again.get_float(key + "#") == number, "a number reads back");
    }
    return 0;
}

// The script parser: any bytes as a play script. It must never crash, and what it accepts must
// hold only UTF-8 words.
#include <string>
#include <string_view>

#include "app/script.h"
#include "fuzz_support.h"
#include "platform/scene/json_file.h"

using namespace zibble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptParse parse = parse_script(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parse.error.empty()) return 0;
    for (const ScriptCommand& command : parse.commands) {
        fuzzing::require(command.rule != nullptr, "every accepted command is known");
        for (const std::string& word : command.args)
            fuzzing::require(is_valid_utf8(word), "accepted words are UTF-8");
    }
    return 0;
}

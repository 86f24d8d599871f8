// Built into the tests' hook library only, never into the vexa binary.
#include "host/aes/alert_parse.h"
#include "host/aes/object_tree.h"
#include "host/aes/resource.h"

namespace host::aes {

int16_t resource_load_bytes(std::span<const uint8_t> bytes) {
    return resource_load(bytes, "resource");
}

// Repeats form_alert's own steps (parse, default, tree, form_center), so the rectangles are the
// ones form_alert would use for the same arguments.
std::vector<GRect> alert_button_rects(const char* text, int default_button) {
    AlertSpec parsed = parse_alert(text);
    AlertTree a(parsed, alert_default(parsed, default_button));
    form_center(a.tree.data(), nullptr, nullptr, nullptr, nullptr);
    TreeIndex index(a.tree.data());
    std::vector<GRect> rects;
    // Stops at the parsed count: the tree has a slot for each possible button, and unused ones are
    // hidden.
    for (std::size_t i = 0; i < parsed.buttons.size(); ++i)
        rects.push_back(index.rect(kAlertFirstButton + static_cast<int>(i)));
    return rects;
}

}  // namespace host::aes

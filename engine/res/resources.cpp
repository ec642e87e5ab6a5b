// The engine's resources: the string that names its window class and its two icon groups. The
// pictures lie beside the engine in the install tree (icons/quarnel-<group>-<size>-<bits>.png).
#include <windows.h>

namespace {

const pal_string_resource strings[] = {
    {109, "QUARNEL"},
};

// Each group holds the eight pictures a Windows icon of ours always had.
const pal_icon_image icon_images[] = {
    {32, 32, 4}, {16, 16, 4},  {48, 48, 8},  {32, 32, 8},
    {16, 16, 8}, {48, 48, 32}, {32, 32, 32}, {16, 16, 32},
};

const pal_icon_group icon_groups[] = {
    {107, icon_images, sizeof(icon_images) / sizeof(icon_images[0])},
    {108, icon_images, sizeof(icon_images) / sizeof(icon_images[0])},
};

}  // namespace

// Named without C++ mangling so that the build can keep this table in the program: nothing
// calls into it, it registers itself before WinMain runs.
extern "C" const pal_resource_table quarnel_resources = {
    strings,
    sizeof(strings) / sizeof(strings[0]),
    icon_groups,
    sizeof(icon_groups) / sizeof(icon_groups[0]),
};

namespace {

[[maybe_unused]] const bool registered = (pal_register_resources(&quarnel_resources), true);

}  // namespace

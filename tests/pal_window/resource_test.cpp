// The engine's resource table through LoadStringA and LoadIconA, and its pictures on disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// The engine's own table, which the lookups below find by default; the double-byte test registers
// another table and then puts this one back.
extern "C" const pal_resource_table quarnel_resources;

namespace {

TEST(Resources, TheClassNameStringLoadsWhole) {
    char name[100];
    // The count is the characters copied, without the terminator: seven for a seven-letter name in
    // a buffer of 100.
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 109, name, sizeof(name)), 7);
    EXPECT_STREQ(name, "QUARNEL");
    // WinMain's instance is the image base, not necessarily what GetModuleHandleA gives.
    HINSTANCE image_base = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    // The name loads through this instance as well as through GetModuleHandleA's.
    EXPECT_EQ(LoadStringA(image_base, 109, name, sizeof(name)), 7);

    char small[4];
    // A null instance is accepted too, and a buffer of four holds three characters plus the
    // terminator, so the count drops to 3.
    EXPECT_EQ(LoadStringA(nullptr, 109, small, sizeof(small)), 3);
    EXPECT_STREQ(small, "QUA");
    // Clearing the error first shows that the failed lookup of 110 sets it rather than leaving an
    // older value.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(nullptr, 110, name, sizeof(name)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Even on failure the buffer is written as an empty string.
    EXPECT_STREQ(name, "");
    // A null buffer gives 0 rather than a length or a pointer.
    EXPECT_EQ(LoadStringA(nullptr, 109, nullptr, 10), 0);
}

TEST(Resources, ACutStringNeverEndsInsideADoubleByteCharacter) {
    // "调试" in GBK: two double-byte characters.
    const pal_string_resource strings[] = {{1, "\xb5\xf7\xca\xd4"}, {2, "a\xb5\xf7"}};
    // Only these two strings are in the table, with no icon groups.
    const pal_resource_table table{strings, 2, nullptr, 0};
    // From here every LoadStringA call reads this table, until it is swapped back below.
    pal_register_resources(&table);
    const struct {
        UINT id;
        int buffer;
        const char* expected;
    } cases[] = {
        {1, 5, "\xb5\xf7\xca\xd4"}, {1, 4, "\xb5\xf7"}, {1, 3, "\xb5\xf7"}, {1, 2, ""}, {2, 3, "a"},
        {2, 4, "a\xb5\xf7"},
    };
    for (const auto& c : cases) {
        // Eight bytes is more than any case's size, so the call stays within c.buffer bytes and
        // the terminator it writes is always inside the array.
        char buffer[8];
        int n = LoadStringA(nullptr, c.id, buffer, c.buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << c.id << " in " << c.buffer;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
    }
    // The EXPECTs above do not return on failure, so this restore always runs and later tests see
    // the engine's table again.
    pal_register_resources(&quarnel_resources);
}

TEST(Resources, IconGroupsAndStockHandles) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    HICON large = LoadIconA(self, MAKEINTRESOURCEA(107));
    HICON small = LoadIconA(self, MAKEINTRESOURCEA(108));
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(large, small);
    // A second load of the same group gives the same handle, not a fresh one.
    EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(107)), large) << "the same group, the same handle";
    for (HICON icon : {large, small}) {
        // The icon handle leads back to the group it was made from, and each of the two groups
        // lists eight images.
        const pal_icon_group* group = pal_icon_group_of(icon);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->image_count, 8u);
    }
    SetLastError(0);
    EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Resources asked for by a string name are not found.
    EXPECT_EQ(LoadIconA(self, "by name"), nullptr);

    // The stock icon comes from a null instance and is not the program's own.
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), large);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(self, IDC_ARROW), nullptr) << "the program has no cursors";
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    // A pointer that was never handed out as an icon handle gives no group.
    EXPECT_EQ(pal_icon_group_of(reinterpret_cast<HICON>(&self)), nullptr);
}

struct PngHeader {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
};

// The 33 bytes are the PNG signature (8), the first chunk's length and type (4 + 4), the IHDR data
// (13) and its CRC (4); IHDR must come first, so its type sits at byte 12. Width and height are
// big-endian at 16 and 20, then bit depth at 24 and colour type at 25. A short file, a wrong
// signature or another first chunk gives false and leaves header untouched.
bool read_png_header(const std::string& path, PngHeader* header) {
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[33];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof(bytes))) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(bytes, signature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    auto be32 = [&](int at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    header->width = be32(16);
    header->height = be32(20);
    header->bit_depth = bytes[24];
    header->color_type = bytes[25];
    return true;
}

// Every picture the table lists lies in the install tree, with the size and colours it claims.
TEST(Resources, EveryListedPictureIsInstalledAsItIsListed) {
    for (size_t g = 0; g < quarnel_resources.icon_group_count; ++g) {
        const pal_icon_group& group = quarnel_resources.icon_groups[g];
        for (size_t i = 0; i < group.image_count; ++i) {
            const pal_icon_image& image = group.images[i];
            // The file name is built from the table's entry; for example, group 107 with a 32×32
            // image at 32 bits gives "quarnel-107-32x32-32.png".
            std::string name = "quarnel-" + std::to_string(group.id) + "-" +
                               std::to_string(image.width) + "x" + std::to_string(image.height) +
                               "-" + std::to_string(image.bits_per_pixel) + ".png";
            PngHeader header;
            ASSERT_TRUE(read_png_header(std::string(ENGINE_ICON_DIR) + "/" + name, &header))
                << name;
            EXPECT_EQ(header.width, static_cast<uint32_t>(image.width)) << name;
            EXPECT_EQ(header.height, static_cast<uint32_t>(image.height)) << name;
            // A 32-bit image has to be stored as 8-bit RGBA (PNG colour type 6). Any other depth
            // is a palette image (type 3) whose bit depth equals the listed bits per pixel, so a
            // 4-bit entry needs depth 4.
            if (image.bits_per_pixel == 32) {
                EXPECT_EQ(header.color_type, 6) << name << ": RGBA";
                EXPECT_EQ(header.bit_depth, 8) << name;
            } else {
                EXPECT_EQ(header.color_type, 3) << name << ": palette";
                EXPECT_EQ(header.bit_depth, image.bits_per_pixel) << name;
            }
        }
    }
}

TEST(Resources, TheDesktopEntryStartsTheEngineWithItsIcon) {
    std::ifstream in(ENGINE_DESKTOP_FILE);
    ASSERT_TRUE(in) << ENGINE_DESKTOP_FILE;
    std::string line, exec, icon;
    while (std::getline(in, line)) {
        // rfind at position 0 only matches a prefix; if a key repeats, the last line wins.
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
        if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
    }
    // The command has to quote the engine's path and then quote the argument that follows it, one
    // of which ends in uicfg.json.
    EXPECT_NE(exec.find("/engine/quarnel\" \""), std::string::npos) << exec;
    EXPECT_NE(exec.find("/uicfg.json\""), std::string::npos) << exec;
    PngHeader header;
    // The Icon value is used as a path, and it has to open as a PNG.
    EXPECT_TRUE(read_png_header(icon, &header)) << icon;
}

}  // namespace

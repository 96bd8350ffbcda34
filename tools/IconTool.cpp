// zumi_icon_tool OUT SIZE...: draws the application's icon from its image
// recipe at each size, as OUT/hicolor/<size>x<size>/apps/zumi.png, the
// layout of a desktop icon theme. The build runs it, so the launcher's icons
// come from the same recipe as the window's.

#include "Platform/Host/AppIcon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: zumi_icon_tool OUT SIZE...\n", stderr);
        return 2;
    }
    std::filesystem::path out = argv[1];
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (*end || size < 1 || size > 1024) {
            std::fprintf(stderr, "zumi_icon_tool: '%s' is not an icon size\n", argv[i]);
            return 2;
        }
        auto icon = AppIcon::render(int(size));
        std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
        auto folder = out / "hicolor" / dimensions / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!icon || !icon->writePNG((folder / "zumi.png").string())) {
            std::fprintf(stderr, "zumi_icon_tool: cannot draw the %s icon into %s\n", dimensions.c_str(),
                folder.c_str());
            return 1;
        }
    }
    return 0;
}

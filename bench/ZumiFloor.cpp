// zumi-floor: the least a program of ours can do to put a first frame on the
// screen, as the yardstick a launch is timed against. It opens an SDL window
// of the phone's 320 × 480 points, sets nine lines of text with Pango into a
// Cairo image, copies that into the window the way the application's desktop
// host does (a streaming texture on SDL's software renderer), presents it and
// exits. Nothing of the application is linked in: what the program takes
// beyond this is its own cost.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kLines = 9;

int fail(const char* what)
{
    std::fprintf(stderr, "zumi-floor: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::printf("usage: zumi-floor\n\nOpens a %d x %d window, draws %d lines of text with Pango and Cairo,\n"
                    "presents the frame and exits: the floor a launch of the application is\n"
                    "timed against (scripts/time-launch --floor).\n",
            kWidth, kHeight, kLines);
        return std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ? 0 : 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail("no display");
    SDL_Window* window = SDL_CreateWindow("zumi-floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
        kHeight, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!window)
        return fail("cannot open the window");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer)
        return fail("cannot draw into the window");
    SDL_Texture* texture
        = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!texture)
        return fail("no texture");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 16");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (kWidth - 40) * PANGO_SCALE);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    for (int line = 0; line < kLines; ++line) {
        std::string text = "Task number " + std::to_string(line + 1) + " with a few words of text";
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_move_to(cr, 20, 20 + line * 48);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    // The window manager sees the frame before the window goes.
    SDL_PumpEvents();

    cairo_surface_destroy(surface);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

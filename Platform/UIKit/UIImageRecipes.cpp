/*
 * Draws named images from JSON recipe files in the bundle's "images" folder and keeps their pixels
 * in an on-disk cache. loadBook gathers every file's templates and images, and book() does that
 * once per process. resolve merges an image with its template and the template's default vars.
 * Painter walks the op list, replaces "$key" strings, and turns each op into calls on a
 * RenderContext. render first tries a cache file named by a hash of the recipe, its templates, the
 * scale and the render engine version; on a miss it draws through renderUncached and writes the
 * pixels back.
 */
#include "Platform/UIKit/UIImageRecipes.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Render/Fonts.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// Names map to recipes across all files; std::map keeps the names sorted, so names() and
// namesInFolder() list them in sorted order.
struct RecipeBook {
    std::map<std::string, json> templates;
    std::map<std::string, json> images;
};

// Every recipe file of the folder. Templates are shared by every file, so a
// name belongs to one file only: a second file that defines it again is
// refused rather than one of them silently winning.
RecipeBook loadBook(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    // With ec, a missing or unreadable folder makes the loop see no entries instead of throwing,
    // so the book comes out empty.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    // Sorting fixes the reading order, so the file that keeps a name, and the order in which a
    // duplicate's error names the two files, are the same on every run.
    std::sort(files.begin(), files.end());
    RecipeBook b;
    std::map<std::string, fs::path> templateFiles, imageFiles;
    // emplace records the first file for each name. A second definition finds the name already
    // there and throws with both file names. Templates and images use separate maps, so a template
    // and an image may share a name.
    auto take = [](const json& entries, const char* kind, const fs::path& file, std::map<std::string, json>& into,
                    std::map<std::string, fs::path>& fileOf) {
        for (auto& [name, value] : entries.items()) {
            auto [known, added] = fileOf.emplace(name, file);
            if (!added)
                throw std::runtime_error(std::string("images: the ") + kind + " \"" + name + "\" is defined in both "
                    + known->second.filename().string() + " and " + file.filename().string());
            into[name] = value;
        }
    };
    for (const fs::path& file : files) {
        std::ifstream in(file);
        // Parsing without exceptions turns malformed JSON into a discarded value. That file, or
        // one whose top level is not an object, is skipped with a warning and does not stop the
        // load.
        json doc = json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            logMessage(LogLevel::Warning, "images: %s is not a recipe file", file.string().c_str());
            continue;
        }
        take(doc.value("templates", json::object()), "template", file, b.templates, templateFiles);
        take(doc.value("images", json::object()), "image", file, b.images, imageFiles);
    }
    return b;
}

// The static book is filled on first use under call_once, so later edits to the files are not
// seen. If loadBook throws on a duplicate, the exception leaves book() and call_once lets the next
// call try again.
const RecipeBook& book()
{
    static RecipeBook b;
    static std::once_flag once;
    std::call_once(once, [] { b = loadBook(std::filesystem::path(NSBundle::mainBundle().resourcePath()) / "images"); });
    return b;
}

// Every recipe error is a runtime_error. renderUncached catches it and logs it, and cachePath
// catches it while reading the size.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// Returns a copy in which each string "$key" longer than one character becomes vars[key], which
// may be any JSON value and is not substituted again. A lone "$" stays as it is. Values under a
// "vars" key are left as written, so draw can substitute a template call's vars itself. Example:
// {"fill":"$c"} with vars {"c":"#f00"} gives {"fill":"#f00"}.
json substitute(const json& value, const json& vars)
{
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '$') {
            std::string key = s.substr(1);
            if (!vars.contains(key))
                fail("no value for $" + key);
            return vars[key];
        }
        return value;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const json& item : value)
            out.push_back(substitute(item, vars));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (auto& [key, item] : value.items())
            out[key] = key == "vars" ? item : substitute(item, vars);
        return out;
    }
    return value;
}

double number(const json& v)
{
    if (!v.is_number())
        fail("expected a number, got " + v.dump());
    return v.get<double>();
}

// Needs an array of exactly count numbers; [1,2,3] where four are expected fails.
std::vector<double> numbers(const json& v, std::size_t count)
{
    if (!v.is_array() || v.size() != count)
        fail("expected " + std::to_string(count) + " numbers, got " + v.dump());
    std::vector<double> out;
    for (const json& item : v)
        out.push_back(number(item));
    return out;
}

CGRect rectOf(const json& v)
{
    auto n = numbers(v, 4);
    return CGRectMake(n[0], n[1], n[2], n[3]);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    fail(std::string("bad colour digit ") + c);
}

// Example: "#f80" expands to "ff8800", then to "ff8800ff" with an opaque alpha, giving channels
// 1.0, 0x88/255 ≈ 0.533, 0 and alpha 1. Digits are case-insensitive through hexDigit.
UIColor colorOf(const json& v)
{
    if (!v.is_string())
        fail("expected a colour, got " + v.dump());
    std::string s = v.get<std::string>();
    if (s.empty() || s[0] != '#')
        fail("colours are written #rgb, #rrggbb or #rrggbbaa: " + s);
    s = s.substr(1);
    if (s.size() == 3)
        s = { s[0], s[0], s[1], s[1], s[2], s[2] };
    if (s.size() == 6)
        s += "ff";
    if (s.size() != 8)
        fail("colours are written #rgb, #rrggbb or #rrggbbaa: #" + s);
    auto channel = [&](int i) { return (hexDigit(s[2 * i]) * 16 + hexDigit(s[2 * i + 1])) / 255.0; };
    return UIColor::colorWithRed(channel(0), channel(1), channel(2), channel(3));
}

// Stops are [location, colour] pairs, kept in the order written; an empty list fails.
std::vector<GradientStop> stopsOf(const json& v)
{
    if (!v.is_array() || v.empty())
        fail("a gradient needs stops");
    std::vector<GradientStop> stops;
    for (const json& stop : v) {
        if (!stop.is_array() || stop.size() != 2)
            fail("a stop is [location, colour]");
        stops.push_back({ number(stop[0]), colorOf(stop[1]) });
    }
    return stops;
}

// The small path language of the "path" op.
RenderPath parsePath(const std::string& d)
{
    // Uppercase commands are absolute and lowercase ones are relative to the current point.
    // Numbers after a command repeat it, so "M0 0 10 0 10 10z" gives a move to (0,0), lines to
    // (10,0) and (10,10), and a close.
    RenderPath path;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < d.size() && (std::isspace(static_cast<unsigned char>(d[i])) || d[i] == ','))
            ++i;
    };
    // stod reads the longest number at i; its invalid_argument or out_of_range exceptions become a
    // path error that names the offset.
    auto readNumber = [&]() -> double {
        skip();
        std::size_t used = 0;
        double v;
        try {
            v = std::stod(d.substr(i), &used);
        } catch (const std::exception&) {
            fail("bad number in path at " + std::to_string(i) + ": " + d);
        }
        i += used;
        return v;
    };
    auto hasNumber = [&] {
        skip();
        return i < d.size() && (std::isdigit(static_cast<unsigned char>(d[i])) || d[i] == '-' || d[i] == '+' || d[i] == '.');
    };
    // command outlives one pass of the loop, which is how a run of numbers with no letter reuses
    // the last command.
    char command = 0;
    CGPoint current {};
    while (true) {
        skip();
        if (i >= d.size())
            break;
        if (std::isalpha(static_cast<unsigned char>(d[i])))
            command = d[i++];
        else if (!command)
            fail("a path starts with a command: " + d);
        bool relative = std::islower(static_cast<unsigned char>(command));
        // base is taken once per command, so every point of one relative C or Q segment is
        // measured from the same start.
        CGPoint base = relative ? current : CGPointZero;
        auto point = [&] {
            double x = readNumber(), y = readNumber();
            return CGPoint { base.x + x, base.y + y };
        };
        switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M':
            current = point();
            path.moveTo(current);
            // Pairs after a move are lines: "M0 0 10 0" moves to (0,0) and then draws a line to
            // (10,0).
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        case 'L':
            current = point();
            path.lineTo(current);
            break;
        case 'H':
            // H and V change one coordinate only; the absolute forms add the number to 0.
            current.x = (relative ? current.x : 0) + readNumber();
            path.lineTo(current);
            break;
        case 'V':
            current.y = (relative ? current.y : 0) + readNumber();
            path.lineTo(current);
            break;
        case 'C': {
            CGPoint c1 = point(), c2 = point(), end = point();
            path.curveTo(c1, c2, end);
            current = end;
            break;
        }
        case 'Q': {
            CGPoint c = point(), end = point();
            path.quadTo(c, end);
            current = end;
            break;
        }
        case 'Z':
            path.close();
            current = path.currentPoint();
            // Z reads no numbers, so a number after it would make the loop run Z again without
            // moving forward; failing here ends that.
            if (hasNumber())
                fail("numbers after Z in path: " + d);
            continue;
        default:
            fail(std::string("unknown path command ") + command);
        }
    }
    return path;
}

// depth counts the nesting of draw calls; layers picks how a group's transparency layer is made.
struct Painter {
    RenderContext& ctx;
    const RecipeBook& recipes;
    ImageRecipes::GroupLayers layers = ImageRecipes::GroupLayers::Drawn;
    int depth = 0;

    // The first key found wins, in the order rect, ellipse, circle, line, polygon, path. nullopt
    // means the op is not a shape, which draw then checks for text or reports.
    std::optional<RenderPath> shapeOf(const json& op)
    {
        if (op.contains("rect")) {
            CGRect r = rectOf(op["rect"]);
            RenderPath p;
            if (!op.contains("radius"))
                p.addRect(r);
            else if (op["radius"].is_array()) {
                auto n = numbers(op["radius"], 4);
                p.addRoundedRect(r, n[0], n[1], n[2], n[3]);
            } else
                p.addRoundedRect(r, number(op["radius"]));
            return p;
        }
        if (op.contains("ellipse"))
            return RenderPath::ellipse(rectOf(op["ellipse"]));
        // A circle is [cx, cy, r] drawn as the ellipse in its bounding box: [10,10,4] gives the
        // rect (6,6,8,8).
        if (op.contains("circle")) {
            auto n = numbers(op["circle"], 3);
            return RenderPath::ellipse(CGRectMake(n[0] - n[2], n[1] - n[2], 2 * n[2], 2 * n[2]));
        }
        if (op.contains("line")) {
            auto n = numbers(op["line"], 4);
            RenderPath p;
            p.moveTo({ n[0], n[1] });
            p.lineTo({ n[2], n[3] });
            return p;
        }
        // The points are joined in the order listed and closed back to the start.
        if (op.contains("polygon")) {
            RenderPath p;
            for (const json& pt : op["polygon"]) {
                auto n = numbers(pt, 2);
                p.lineTo({ n[0], n[1] });
            }
            p.close();
            return p;
        }
        if (op.contains("path")) {
            if (!op["path"].is_string())
                fail("a path is a string");
            return parsePath(op["path"].get<std::string>());
        }
        return std::nullopt;
    }

    // A paint is a colour string or an object: "linear" gives two end points, and "radial" gives a
    // point and two numbers passed on to fillRadialGradient. Both need "stops".
    void fill(const RenderPath& shape, const json& paint)
    {
        if (paint.is_string()) {
            ctx.fillPath(shape, colorOf(paint));
        } else if (paint.is_object() && paint.contains("linear")) {
            auto n = numbers(paint["linear"], 4);
            ctx.fillLinearGradient(shape, { n[0], n[1] }, { n[2], n[3] }, stopsOf(paint["stops"]));
        } else if (paint.is_object() && paint.contains("radial")) {
            auto n = numbers(paint["radial"], 4);
            ctx.fillRadialGradient(shape, { n[0], n[1] }, n[2], n[3], stopsOf(paint["stops"]));
        } else {
            fail("unknown paint " + paint.dump());
        }
    }

    // Defaults are width 1, butt cap and miter join; an unknown cap or join name falls back to the
    // default without an error.
    StrokeStyle strokeOf(const json& op)
    {
        StrokeStyle style;
        style.width = op.contains("width") ? number(op["width"]) : 1;
        std::string cap = op.value("cap", "butt"), join = op.value("join", "miter");
        style.cap = cap == "round" ? CGLineCap::Round : cap == "square" ? CGLineCap::Square : CGLineCap::Butt;
        style.join = join == "round" ? CGLineJoin::Round : join == "bevel" ? CGLineJoin::Bevel : CGLineJoin::Miter;
        if (op.contains("dash"))
            for (const json& d : op["dash"])
                style.dash.push_back(number(d));
        return style;
    }

    // "rect" is required (at() throws otherwise) and its width becomes the layout width, so
    // horizontal alignment happens inside TextLayout.
    void text(const json& op)
    {
        TextStyle style;
        style.font.family = op.value("font", "Liberation Sans");
        style.font.pointSize = op.contains("size") ? number(op["size"]) : 12;
        std::string weight = op.value("weight", "regular");
        style.font.weight = weight == "bold" ? FontWeight::Bold
            : weight == "semibold"           ? FontWeight::Semibold
            : weight == "medium"             ? FontWeight::Medium
            : weight == "light"              ? FontWeight::Light
                                             : FontWeight::Regular;
        style.font.italic = op.value("italic", false);
        CGRect box = rectOf(op.at("rect"));
        style.width = box.size.width;
        std::string align = op.value("align", "center");
        style.alignment = align == "left" ? TextAlign::Left : align == "right" ? TextAlign::Right : TextAlign::Center;
        TextLayout layout(op["text"].get<std::string>(), style);
        std::string valign = op.value("valign", "center");
        // Vertical placement is an offset inside the box. Example: box height 40 and text height
        // 14 give y += 13 for "center" and y += 26 for "bottom". Any other valign keeps the top.
        double y = box.origin.y;
        if (valign == "center")
            y += (box.size.height - layout.size().height) / 2;
        else if (valign == "bottom")
            y += box.size.height - layout.size().height;
        std::optional<TextShadow> shadow;
        if (op.contains("shadow")) {
            auto offset = numbers(op["shadow"].at("offset"), 2);
            shadow = TextShadow { colorOf(op["shadow"].at("color")), { offset[0], offset[1] } };
        }
        // Text is black unless "color" is given.
        ctx.drawText(layout, { box.origin.x, y }, colorOf(op.value("color", json("#000"))), shadow);
    }

    void draw(const json& ops, const json& vars)
    {
        // Every use or group adds one level, so a template that uses itself stops at 17 levels.
        // depth is not restored when an error throws, but the painter is dropped after any throw.
        if (++depth > 16)
            fail("templates nest too deep");
        if (!ops.is_array())
            fail("ops must be a list");
        for (const json& raw : ops) {
            // Substitution comes before the op is inspected, so a "$key" can stand for any field,
            // even "use" or "group".
            json op = substitute(raw, vars);
            if (!op.is_object())
                fail("an op is an object: " + op.dump());
            // The template's vars are built in three layers: the template's defaults, then every
            // var of the caller, then this op's own vars substituted in the caller's scope.
            // Example: defaults {c:"#000"}, caller {c:"#f00", d:"#0f0"}, op vars {c:"$d"} give c =
            // "#0f0".
            if (op.contains("use")) {
                std::string name = op["use"].get<std::string>();
                auto found = recipes.templates.find(name);
                if (found == recipes.templates.end())
                    fail("no template " + name);
                json merged = found->second.value("vars", json::object());
                merged.update(vars);
                const json given = op.value("vars", json::object());
                for (auto& [k, v] : given.items())
                    merged[k] = substitute(v, vars);
                ctx.save();
                if (op.contains("translate")) {
                    auto t = numbers(op["translate"], 2);
                    ctx.translate(t[0], t[1]);
                }
                draw(found->second.at("ops"), merged);
                ctx.restore();
            } else if (op.contains("group")) {
                ctx.save();
                if (op.contains("translate")) {
                    auto t = numbers(op["translate"], 2);
                    ctx.translate(t[0], t[1]);
                }
                if (op.contains("rotate"))
                    ctx.rotate(number(op["rotate"]) * std::numbers::pi / 180);
                if (op.contains("scale")) {
                    auto s = numbers(op["scale"], 2);
                    ctx.scaleBy(s[0], s[1]);
                }
                if (op.contains("clip")) {
                    auto clip = shapeOf(op["clip"]);
                    if (!clip)
                        fail("a clip is a shape");
                    ctx.clipToPath(*clip);
                }
                double alpha = op.contains("alpha") ? number(op["alpha"]) : 1;
                // Drawn wraps the children in a callback; the other mode brackets them with
                // explicit begin and end calls.
                if (layers == ImageRecipes::GroupLayers::Drawn) {
                    ctx.drawInTransparencyLayer(alpha, [&] { draw(op["group"], vars); });
                } else {
                    ctx.beginTransparencyLayer(alpha);
                    draw(op["group"], vars);
                    ctx.endTransparencyLayer();
                }
                ctx.restore();
            } else if (op.contains("text")) {
                text(op);
            } else if (auto shape = shapeOf(op)) {
                // Fill comes before stroke, so the stroke lies on top. A shape with neither fails,
                // since nothing would be drawn.
                if (op.contains("fill"))
                    fill(*shape, op["fill"]);
                if (op.contains("stroke"))
                    ctx.strokePath(*shape, colorOf(op["stroke"]), strokeOf(op));
                if (!op.contains("fill") && !op.contains("stroke"))
                    fail("a shape without fill or stroke: " + op.dump());
            } else {
                fail("unknown op " + op.dump());
            }
        }
        // Reached only on a normal return, which leaves depth as it was for the caller's next op.
        --depth;
    }
};

// An image's recipe with its template merged in, and the values its "$key"
// strings stand for.
struct Resolved {
    json recipe;
    json vars;
};

// Returns nullopt only for an unknown name. With an unknown template, the image comes back as
// written and the drawing reports the problem. With a known template, the recipe becomes the
// template's, so the image's own ops are ignored; only its size and vars carry over. Example: an
// image {template:"t", size:[20,20], vars:{c:"#f00"}} over t {size:[16,16], vars:{c:"#000"}} draws
// t's ops at 20×20 with c "#f00".
std::optional<Resolved> resolve(const std::string& name)
{
    const RecipeBook& recipes = book();
    auto found = recipes.images.find(name);
    if (found == recipes.images.end())
        return std::nullopt;
    Resolved out { found->second, found->second.value("vars", json::object()) };
    if (out.recipe.contains("template")) {
        auto tmpl = recipes.templates.find(out.recipe["template"].is_string() ? out.recipe["template"].get<std::string>() : "");
        if (tmpl == recipes.templates.end()) {
            // Drawing reports it.
            return out;
        }
        // The template's own vars are defaults the image may override.
        json defaults = tmpl->second.value("vars", json::object());
        defaults.update(out.vars);
        out.vars = defaults;
        // merged copies the template; only "size" is taken from the image.
        json merged = tmpl->second;
        // An image may override the template's size.
        if (out.recipe.contains("size"))
            merged["size"] = out.recipe["size"];
        out.recipe = merged;
    }
    return out;
}

// What the pixels of a cached drawing depend on besides the recipe: bump it
// whenever the drawing of recipes changes.
constexpr const char* kCacheFormat = "zumi-image-cache 1";
// A cached drawing: this header, padded to kCacheHeaderBytes, then the rows
// of native-endian premultiplied ARGB32 pixels, width × 4 bytes each, as
// they lie in memory (the file is mapped, not read).
struct CacheHeader {
    // The magic and both dimensions must match what is expected, or readCached treats the file as
    // a miss.
    char magic[8];
    std::uint32_t width;
    std::uint32_t height;
};
constexpr char kCacheMagic[8] = { 'Z', 'U', 'M', 'I', 'I', 'M', 'G', '1' };
// Pixels always start at byte 64, whatever sizeof(CacheHeader) is; the static_assert keeps the
// header inside that space.
constexpr std::size_t kCacheHeaderBytes = 64;
static_assert(sizeof(CacheHeader) <= kCacheHeaderBytes);

struct CachePath {
    std::string file;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// The recipe's cache file and the size its drawing has, or nothing when the
// recipe is unknown, its size cannot be read or there is no cache folder.
// The key covers the image's recipe and every template any of its strings
// names (templates reach others through "use", and a "$key" through the
// image's vars), so an edit of any of them draws it anew.
std::optional<CachePath> cachePath(const std::string& name, double scale)
{
    // An empty folder means no cache at all; render then draws every time.
    const std::string folder = ImageRecipes::cacheDirectory();
    if (folder.empty())
        return std::nullopt;
    const RecipeBook& recipes = book();
    auto found = recipes.images.find(name);
    if (found == recipes.images.end())
        return std::nullopt;
    // resolve cannot fail here, since the name was just found.
    std::optional<Resolved> resolved = resolve(name);
    CachePath out;
    try {
        auto size = numbers(substitute(resolved->recipe.at("size"), resolved->vars), 2);
        // The 1e-9 slack keeps floating error just above a whole number from adding a pixel: a
        // product like 22.000000000000004 ceils to 22, not 23.
        auto probe = [&](double points) { return std::ceil(points * scale - 1e-9); };
        double w = probe(size[0]), h = probe(size[1]);
        // Written so that NaN fails too, because every comparison with NaN is false.
        if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767))
            return std::nullopt;
        out.pixelWidth = int(w);
        out.pixelHeight = int(h);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    char scaleText[32];
    // %.17g prints a double so that it reads back exactly, so nearby scales get different keys; 2
    // prints as "2".
    std::snprintf(scaleText, sizeof scaleText, "%.17g", scale);
    std::string key = std::string(kCacheFormat) + "\n" + RenderEngineVersion() + "\nscale " + scaleText + "\nimage "
        + name + "=" + found->second.dump();
    // Any string anywhere in the image that equals a template name brings that template in, and
    // its strings are scanned the same way. named stops repeats and cycles, and its sorted order
    // keeps the key stable. The pointers stay valid because the book never changes after it is
    // loaded.
    std::set<std::string> named;
    std::vector<const json*> pending { &found->second };
    while (!pending.empty()) {
        const json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            const std::string& text = value->get_ref<const std::string&>();
            auto tmpl = recipes.templates.find(text);
            if (tmpl != recipes.templates.end() && named.insert(text).second)
                pending.push_back(&tmpl->second);
        } else if (value->is_structured()) {
            for (const json& item : *value)
                pending.push_back(&item);
        }
    }
    for (const std::string& t : named)
        key += "\ntemplate " + t + "=" + recipes.templates.at(t).dump();
    // Any change to the key gives a new file name; files for old keys are left where they are.
    out.file = folder + "/" + md5HexString(key) + ".argb";
    return out;
}

std::shared_ptr<Bitmap> readCached(const std::string& file, int width, int height, double scale)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    CacheHeader header {};
    // A short read, a foreign magic or other dimensions all count as a miss. The descriptor is
    // closed before mapFile, which opens the file by its name.
    const bool known = ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header)
        && std::memcmp(header.magic, kCacheMagic, sizeof kCacheMagic) == 0 && header.width == std::uint32_t(width)
        && header.height == std::uint32_t(height);
    ::close(fd);
    // The mapping checks that the file holds exactly the rows, no more, no less.
    return known ? Bitmap::mapFile(file, kCacheHeaderBytes, width, height, scale) : nullptr;
}

// Written beside its place and renamed into it, so a reader never sees half
// a file; a failure only means drawing again next time.
void writeCached(const std::string& file, const Bitmap& bitmap)
{
    std::error_code ec;
    // Errors are ignored here; if the folder is missing, writeData fails and the image is drawn
    // again next time.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    CacheHeader header {};
    std::memcpy(header.magic, kCacheMagic, sizeof kCacheMagic);
    header.width = std::uint32_t(bitmap.pixelWidth());
    header.height = std::uint32_t(bitmap.pixelHeight());
    // Example: width 3 gives 12 bytes a row and a file of 64 + 12 × height bytes. Rows are copied
    // one by one because the bitmap's stride may be larger than a row. NSData starts zero-filled,
    // which zeroes the header padding.
    const std::size_t rowBytes = std::size_t(bitmap.pixelWidth()) * 4;
    NSData bytes(kCacheHeaderBytes + rowBytes * std::size_t(bitmap.pixelHeight()), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int y = 0; y < bitmap.pixelHeight(); ++y)
        std::memcpy(bytes.data() + kCacheHeaderBytes + rowBytes * std::size_t(y),
            bitmap.data() + std::size_t(y) * std::size_t(bitmap.stride()), rowBytes);
    NSFileManager::defaultManager().writeData(bytes, file, true);
}

} // namespace

namespace ImageRecipes {

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const auto& [name, recipe] : book().images)
        out.push_back(name);
    return out;
}

// Reads the given folder afresh on each call instead of using the once-loaded book; a duplicate
// name throws out of it.
std::vector<std::string> namesInFolder(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& [name, recipe] : loadBook(folder).images)
        out.push_back(name);
    return out;
}

// Bypasses the cache. layers picks the group mode, and any recipe or JSON error is logged with the
// image's name and gives nullptr.
std::shared_ptr<Bitmap> renderUncached(const std::string& name, double scale, GroupLayers layers)
{
    auto found = resolve(name);
    if (!found)
        return nullptr;
    try {
        const Resolved& resolved = *found;
        auto size = numbers(substitute(resolved.recipe.at("size"), resolved.vars), 2);
        auto bitmap = Bitmap::createWithPointSize({ size[0], size[1] }, scale);
        if (!bitmap)
            fail("bad size");
        {
            // The context is scoped to this block, so it is gone before the bitmap is returned.
            RenderContext ctx(*bitmap);
            Painter painter { ctx, book(), layers };
            painter.draw(resolved.recipe.at("ops"), resolved.vars);
        }
        return bitmap;
    } catch (const std::exception& e) {
        logMessage(LogLevel::Error, "images: recipe %s cannot be drawn: %s", name.c_str(), e.what());
        return nullptr;
    }
}

// Example: no XDG_CACHE_HOME and HOME=/home/u give /home/u/.cache/zumi/images. The result is empty
// when neither variable is absolute.
std::string cacheDirectory()
{
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    // The XDG rules ignore a relative XDG_CACHE_HOME.
    if (xdg && *xdg == '/')
        base = xdg;
    else if (home && *home == '/')
        base = fs::path(home) / ".cache";
    else
        return {};
    return (base / "zumi" / "images").string();
}

// Reads the cache only and never draws. nullptr means no cache folder, an unknown or unsized
// recipe, or no matching file.
std::shared_ptr<Bitmap> cachedBitmap(const std::string& name, double scale)
{
    auto path = cachePath(name, scale);
    return path ? readCached(path->file, path->pixelWidth, path->pixelHeight, scale) : nullptr;
}

// A hit returns the mapped file. A miss draws the image and writes it when a path is known. A
// failed drawing writes nothing, and the freshly drawn bitmap is returned as it is.
std::shared_ptr<Bitmap> render(const std::string& name, double scale)
{
    auto path = cachePath(name, scale);
    if (path)
        if (auto bitmap = readCached(path->file, path->pixelWidth, path->pixelHeight, scale))
            return bitmap;
    auto bitmap = renderUncached(name, scale);
    if (bitmap && path)
        writeCached(path->file, *bitmap);
    return bitmap;
}

} // namespace ImageRecipes

// Makes the application's effect sounds from their recipes: each sound is a
// few notes (a sine, square or noise voice with an optional glide and a
// short attack and release), mixed and written as a CAF file of 16-bit
// mono PCM.
//
//   zumi_sound_tool <recipes.json> <output folder>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Renders a note list into one mono buffer, summing notes that overlap. The buffer reaches the
// latest note end plus one sample: a single note at 0 lasting 0.5 s at 22050 Hz gives 11025 + 1 =
// 11026 samples.
std::vector<double> synthesise(const nlohmann::json& notes, int rate)
{
    double end = 0;
    for (const auto& note : notes)
        end = std::max(end, note.value("at", 0.0) + note.value("length", 0.0));
    std::vector<double> mix(std::size_t(std::ceil(end * rate)) + 1, 0.0);
    // A fixed seed: the same recipe always makes the same file.
    std::mt19937 noise(7);
    // One generator serves every noise note of a sound in turn, so reordering notes changes the
    // noise they get.
    std::uniform_real_distribution<double> white(-1, 1);
    for (const auto& note : notes) {
        const double at = note.value("at", 0.0);
        const double length = note.value("length", 0.0);
        const double from = note.value("freq", 0.0);
        const double to = note.value("to", from);
        const double level = note.value("level", 0.5);
        // The floors keep t / attack and (length - t) / release finite when a recipe gives zero.
        const double attack = std::max(note.value("attack", 0.005), 1e-4);
        const double release = std::max(note.value("release", 0.05), 1e-4);
        const std::string wave = note.value("wave", "sine");
        double phase = 0;
        const std::size_t first = std::size_t(at * rate);
        const std::size_t count = std::size_t(length * rate);
        // Each note is bounded by the buffer size as well as by its own sample count.
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / rate;
            // The frequency glides linearly from freq to to over the note's length.
            const double frequency = from + (to - from) * (t / length);
            // Phase accumulates per sample instead of being computed from t, so the wave stays
            // continuous as the frequency changes.
            phase += 2 * std::numbers::pi * frequency / rate;
            double value = 0;
            if (wave == "noise")
                value = white(noise);
            else if (wave == "square")
                value = std::sin(phase) >= 0 ? 1 : -1;
            else
                value = std::sin(phase);
            // The envelope ramps up over the attack and down over the release. With release 0.05
            // and length 0.5, it is 0.5 at t = 0.475.
            double envelope = std::min({ 1.0, t / attack, (length - t) / release });
            // Notes add together, so the sum can pass ±1; writeCAF clamps it.
            mix[first + i] += level * std::max(envelope, 0.0) * value;
        }
    }
    return mix;
}

bool writeCAF(const std::string& path, const std::vector<double>& mix, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples(mix.size());
    std::transform(mix.begin(), mix.end(), samples.begin(),
        [](double v) { return short(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); });
    bool complete = sf_writef_short(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    // The file is closed even when the write fell short, and the result fails if either step did.
    return sf_close(file) == 0 && complete;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <recipes.json> <output folder>\n", argv[0]);
        return 2;
    }
    nlohmann::json recipes;
    try {
        std::ifstream in(argv[1]);
        recipes = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    // Synthesis and the file header share this rate, 22050 unless the recipe sets "rate".
    const int rate = recipes.value("rate", 22050);
    std::filesystem::create_directories(argv[2]);
    // Each entry under "sounds" becomes <name>.caf; the first failure stops the run and leaves
    // files already written in place.
    for (const auto& [name, sound] : recipes.at("sounds").items()) {
        std::string path = (std::filesystem::path(argv[2]) / (name + ".caf")).string();
        if (!writeCAF(path, synthesise(sound.at("notes"), rate), rate)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

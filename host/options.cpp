/*
 * Turns the command line into HostOptions. ParseOptions walks the arguments, rewrites the short
 * spellings, splits a "--name=value" argument, and looks the name up in OPTIONS to learn whether a
 * value belongs to it; Apply then stores each option, checking numbers with ParseNumber and making
 * paths absolute with Absolute. Everything is built in a local HostOptions that is copied out only
 * when every argument and the final cross-check pass, so on failure the caller's options stay as
 * they were. UsageText gives the help text with the program's name after "Usage: ".
 */
#include "host/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number in [minimum, maximum].
bool ParseNumber(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t* value) {
  // UINT64_MAX has 20 digits, so a longer text cannot fit. Checking digits first turns away what
  // strtoull would otherwise accept: a sign ("-1" would wrap to a huge value) or leading spaces.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // strtoull sets errno only on overflow, so it is cleared first; "99999999999999999999" has 20
  // digits but exceeds UINT64_MAX and fails with ERANGE.
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || n < minimum || n > maximum) return false;
  *value = n;
  return true;
}

std::string Absolute(const std::string& path, const std::string& cwd) {
  // Empty or already absolute paths pass unchanged; with cwd "/home/u", "a.wav" becomes
  // "/home/u/a.wav", and with cwd "/" it becomes "/a.wav" rather than "//a.wav".
  if (path.empty() || path[0] == '/') return path;
  if (cwd.empty()) return path;
  return cwd.back() == '/' ? cwd + path : cwd + "/" + path;
}

enum class Kind { FLAG, VALUE };

struct OptionSpec {
  const char* name;
  Kind kind;
};

// FLAG options refuse "=value"; VALUE options take the text after '=' or the next argument. Every
// name here is also handled by Apply.
constexpr OptionSpec OPTIONS[] = {
    {"--headless", Kind::FLAG},
    {"--frames", Kind::VALUE},
    {"--autoplay", Kind::FLAG},
    {"--replay", Kind::VALUE},
    {"--record", Kind::VALUE},
    {"--screenshot-at", Kind::VALUE},
    {"--audio-out", Kind::VALUE},
    {"--scale", Kind::VALUE},
    {"--fullscreen", Kind::FLAG},
    {"--integer-scale", Kind::FLAG},
    {"--uncapped", Kind::FLAG},
    {"--stats", Kind::FLAG},
    {"--workers", Kind::VALUE},
    {"--demo-dir", Kind::VALUE},
    {"--write-config", Kind::FLAG},
    {"--watch", Kind::FLAG},
    {"--help", Kind::FLAG},
    {"--version", Kind::FLAG},
};

// Short spellings users expect.
struct ShortOption {
  const char* name;
  const char* means;
};
constexpr ShortOption SHORT_OPTIONS[] = {{"-h", "--help"}, {"-v", "--version"}};

// Applies one option with its value (empty for flags).
bool Apply(const std::string& name, const std::string& value, const std::string& cwd,
           HostOptions* o, std::string* error) {
  uint64_t n = 0;
  if (name == "--headless") {
    o->headless = true;
  } else if (name == "--frames") {
    // The range is checked as well, so "0" fails here just as "abc" does, because 0 is below the
    // minimum.
    if (!ParseNumber(value, 1, UINT64_MAX / 2, &n)) {
      *error = "--frames needs a whole number of frames of at least 1, not '" + value + "'";
      return false;
    }
    o->frames = n;
  } else if (name == "--autoplay") {
    o->autoplay = true;
  } else if (name == "--replay") {
    o->replayPath = Absolute(value, cwd);
  } else if (name == "--record") {
    o->recordPath = Absolute(value, cwd);
  } else if (name == "--screenshot-at") {
    // The split is at the first colon, so later colons stay in the path: "5:a:b.png" gives frame 5
    // and file "a:b.png". "120:" fails for its empty file name, and ":x.png" fails for its empty
    // frame.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon + 1 == value.size() ||
        !ParseNumber(value.substr(0, colon), 1, UINT64_MAX / 2, &n)) {
      *error = "--screenshot-at needs FRAME:FILE with a frame of at least 1, not '" + value + "'";
      return false;
    }
    // Repeats append, so several screenshots can be asked for; every other option keeps only its
    // last value.
    o->screenshots.push_back({n, Absolute(value.substr(colon + 1), cwd)});
  } else if (name == "--audio-out") {
    o->audioOutPath = Absolute(value, cwd);
  } else if (name == "--scale") {
    // An explicit scale runs from 1 to HOST_MAX_SCALE; 0, the field's "fits the screen" default,
    // can only come from leaving the option out.
    if (!ParseNumber(value, 1, HOST_MAX_SCALE, &n)) {
      *error = "--scale needs a whole number from 1 to " + std::to_string(HOST_MAX_SCALE) +
               ", not '" + value + "'";
      return false;
    }
    o->scale = static_cast<int>(n);
  } else if (name == "--fullscreen") {
    o->fullscreen = true;
  } else if (name == "--integer-scale") {
    o->integerScale = true;
  } else if (name == "--uncapped") {
    o->uncapped = true;
  } else if (name == "--stats") {
    o->stats = true;
  } else if (name == "--workers") {
    if (!ParseNumber(value, 1, HOST_MAX_WORKERS, &n)) {
      *error = "--workers needs a whole number from 1 to " + std::to_string(HOST_MAX_WORKERS) + ", not '" +
               value + "'";
      return false;
    }
    o->workers = static_cast<int>(n);
  } else if (name == "--demo-dir") {
    o->demoDir = Absolute(value, cwd);
  } else if (name == "--write-config") {
    o->writeConfig = true;
  } else if (name == "--watch") {
    o->watch = true;
  } else if (name == "--help") {
    o->help = true;
  } else if (name == "--version") {
    o->version = true;
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, const char* const argv[], const std::string& cwd, HostOptions* options,
                  std::string* error) {
  HostOptions parsed;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Only the exact spelling is rewritten, so "-h" becomes "--help" while "-h=1" stays as given
    // and is reported as unknown.
    for (const ShortOption& option : SHORT_OPTIONS) {
      if (argument == option.name) argument = option.means;
    }
    std::string name = argument;
    std::string value;
    bool inlineValue = false;
    const std::size_t equals = argument.find('=');
    // Only arguments starting with "--" are split, and only at the first '=': "--record=a=b" gives
    // name "--record" and value "a=b".
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      inlineValue = true;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : OPTIONS) {
      if (name == candidate.name) spec = &candidate;
    }
    // The error repeats the whole argument, including any "=value", so the user sees what was
    // typed.
    if (!spec) {
      *error = "unknown option '" + argument + "' (see --help)";
      return false;
    }
    if (spec->kind == Kind::FLAG && inlineValue) {
      *error = "option " + name + " takes no value";
      return false;
    }
    if (spec->kind == Kind::VALUE && !inlineValue) {
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value";
        return false;
      }
      // The next argument is taken even if it looks like an option: "--replay --headless" replays
      // from a file named "--headless".
      value = argv[++i];
    }
    // This catches both "--frames=" and an empty next argument.
    if (spec->kind == Kind::VALUE && value.empty()) {
      *error = "option " + name + " needs a value";
      return false;
    }
    if (!Apply(name, value, cwd, &parsed, error)) return false;
  }
  // This is checked after the loop, so the order of the two options makes no difference.
  if (parsed.autoplay && !parsed.replayPath.empty()) {
    *error = "--autoplay and --replay both choose the input; give one";
    return false;
  }
  *options = parsed;
  return true;
}

std::string UsageText(const char* program) {
  std::string text = "Usage: ";
  text += program;
  text += R"( [options]

Runs the program in a window, or headless when asked or when no display can
be opened.

  --headless             no window and no sound device; the clock advances
                         exactly 1/60 s per shown frame, so runs repeat exactly
  --frames N             quit after N frames, as on the system's exit request
  --autoplay             let the program's autopilot play
  --replay FILE          take the controller from FILE
  --record FILE          write the controller of every frame to FILE
                         (FILE lines: buttons(hex) stickX stickY, one per frame)
  --screenshot-at N:FILE after frame N is shown, save it as a PNG (repeatable)
  --audio-out FILE.wav   write the sound to a 16-bit stereo 44100 Hz WAV file
  --scale K              window size 480x272 times K (default: the largest
                         that fits the screen, at most 4)
  --fullscreen           start in full screen (F11 or Alt+Enter toggles)
  --integer-scale        scale by whole numbers only (always so: kept for scripts)
  --uncapped             do not wait for the 60 Hz display in a window
  --stats                at the end print frames, frames per second, frame-time
                         median and 99th percentile, the heap high-water mark,
                         the process's CPU use, the pixel loops and the number
                         of drawing threads
  --workers N            draw each frame with N threads, 1 to 16 (default:
                         WUMBLEZ_GE_WORKERS, else one in a window at 60 Hz
                         and one per core otherwise); with more than one, a
                         frame is drawn while it is recorded
  --demo-dir DIR         headless only: run the program's demo (autopilot),
                         which saves what it shows into DIR
  --watch                reload a picture, font, sound or music file of the
                         resource folder at the next frame after it changes
  --write-config         write the default controls to the controls file
                         ($XDG_CONFIG_HOME/wumblez/controls.ini) and end
  -h, --help             print this text
  -v, --version          print the version

Exit status: 0 when the program ends, 2 for a bad command line or a file
that cannot be read or written.
)";
  return text;
}

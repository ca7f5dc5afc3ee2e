/*
 * Reads the kernel's command line. SycNextOption walks arguments made of "/" and letters, keeping
 * in a thread-local record the argument and letter it reached, so successive calls return one
 * group's letters in turn; a caller takes a value by moving *pos one argument on. SycParseOptions
 * loops on it, maps each letter to a field of SycOptions and gathers report texts instead of
 * stopping at the first fault.
 */
#include "kernel/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A continuation is accepted only for the same argv as the one recorded here.
struct GroupState {
  char* const* argv = nullptr;
  int pos = -1;     // argument of the current group
  int letter = 0;   // index of the next letter in it
};
thread_local GroupState group;

// Accepts the whole string as a base-10 integer: "12" and "-3" pass, "12x" and "" fail, and strtol
// also lets " 5" pass.
bool IsNumber(const char* s) {
  if (!s || !*s) return false;
  char* end;
  std::strtol(s, &end, 10);
  return *end == '\0';
}

std::string MissingValue(int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Missing argument after option \"-%c\"\n", c);
  return buf;
}

std::string Unrecognized(int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Unrecognized process option: \"-%c\"\n", c);
  return buf;
}


// An argument that holds options: "/" followed by letters only. A path such
// as "/usr/share/talivo" is a value, never a group of options, even when the
// option it belongs to is one the caller does not know and so does not take.
bool HoldsOptions(const char* s) {
  // A "/" alone passes because the loop never runs; "/ge" passes, while "/g2" and "/tmp/x" fail at
  // their first non-letter.
  if (!s || s[0] != '/') return false;
  for (const char* c = s + 1; *c; ++c)
    if (!std::isalpha(static_cast<unsigned char>(*c))) return false;
  return true;
}

}  // namespace

int SycNextOption(int argc, char* const* argv, int* pos) {
  int p = *pos;
  // Example {"k","/ge","3"}: 'g' comes at 1, the caller takes "3" and passes back 2, and 'e' comes
  // back with *pos reset to 1.
  if (p >= 0 && group.argv == argv && (p == group.pos || p == group.pos + 1) &&
      group.pos < argc && argv[group.pos][group.letter] != '\0') {
    *pos = group.pos;
    return static_cast<unsigned char>(argv[group.pos][group.letter++]);
  }
  // A new scan starts after *pos, so a taken value is never read as options; a negative *pos also
  // scans argv[0].
  for (int i = p < 0 ? 0 : p + 1; i < argc; ++i) {
    if (!HoldsOptions(argv[i])) continue;
    *pos = i;
    group = {argv, i, 1};
    // The letter index stays on the terminator, so the next call scans on.
    if (argv[i][1] == '\0') return ' ';
    return static_cast<unsigned char>(argv[i][group.letter++]);
  }
  // The group is forgotten so a later walk cannot continue it.
  group = {};
  *pos = argc;
  return 0;
}

bool SycParseOptions(int argc, char* const* argv, SycOptions* o,
                     std::vector<std::string>* errors) {
  *o = SycOptions{};
  errors->clear();
  bool process_given = false, trace_given = false, c_or_v = false;
  int pos = 0;  // the first argument names the trace: the scan starts after it
  // The value after the argument holding the option, or null when missing.
  auto value = [&](int c) -> const char* {
    // Moving pos onto the value makes SycNextOption see the position just after the group's
    // argument; a missing value leaves pos unchanged.
    if (pos + 1 < argc && argv[pos + 1]) return argv[++pos];
    errors->push_back(MissingValue(c));
    return nullptr;
  };
  while (int c = SycNextOption(argc, argv, &pos)) {
    // /m copies from this index, the argument holding the letter, since a value may since have
    // moved pos.
    const int held = pos;
    // "/C" sets the channel file, but p and P stay distinct.
    if (c != 'p' && c != 'P') c = std::tolower(c);
    const char* v = nullptr;
    switch (c) {
      case 'a': if ((v = value(c))) o->master_a = v; break;
      case 'u': if ((v = value(c))) o->master_u = v; break;
      case 'c': if ((v = value(c))) o->channel_file = v; c_or_v = true; break;
      case 'v': if ((v = value(c))) o->voice_file = v; c_or_v = true; break;
      case 'r': if ((v = value(c))) o->resource_file = v; break;
      case 'i': if ((v = value(c))) { o->input_name = v; o->has_input = true; } break;
      case 'o': if ((v = value(c))) { o->output_name = v; o->has_output = true; } break;
      case 'e': if ((v = value(c))) { o->trace_file = v; o->has_trace = true; } break;
      case 'f': if ((v = value(c))) o->debug_level = std::atoi(v); break;
      case 'g': if ((v = value(c))) o->trace_level = std::atoi(v); break;
      case 'w': o->banner = true; break;
      case 'p':
        if ((v = value(c))) {
          o->process_name = v;
          process_given = true;
          // Each of p and P fills the other name unless the other was given: "/P tr /p proc" keeps
          // tr as the trace name.
          if (!trace_given) o->trace_name = v;
        }
        break;
      case 'P':
        if ((v = value(c))) {
          o->trace_name = v;
          trace_given = true;
          if (!process_given) o->process_name = v;
        }
        break;
      case 'd': {
        o->load_image = true;
        const char* next = pos + 1 < argc ? argv[pos + 1] : nullptr;
        // "/d shm 1" is one identifier short; "/d shm 1 x" is refused as non-numeric.
        if (next && std::strcmp(next, "shm") == 0) {
          ++pos;
          if (pos + 2 >= argc) {
            errors->push_back("Missing shared memory segment identifiers arguments after \"-d shm\"\n");
            break;
          }
          const char* a = argv[pos + 1];
          const char* b = argv[pos + 2];
          pos += 2;
          if (!IsNumber(a) || !IsNumber(b) || std::atol(a) < 0 || std::atol(b) < 0) {
            char buf[300];
            std::snprintf(buf, sizeof buf,
                          "Incorrect Arguments - shared memory segment identifiers: %.120s %.120s\n",
                          a, b);
            errors->push_back(buf);
          }
        } else if (next && next[0] != '-' && !HoldsOptions(next)) {
          o->load_name = argv[++pos];
        }
        break;
      }
      case 's': {
        o->save_image = true;
        if (pos + 1 < argc && !IsNumber(argv[pos + 1]) && argv[pos + 1][0] != '-' &&
            !HoldsOptions(argv[pos + 1]))
          o->save_name = argv[++pos];
        // "/s img.dat 100 200" gives the name and both sizes; "/s 100" gives only the first size.
        for (int k = 0; k < 2 && pos + 1 < argc && IsNumber(argv[pos + 1]); ++k)
          o->save_sizes[k] = static_cast<uint32_t>(std::strtoul(argv[++pos], nullptr, 10));
        break;
      }
      case 'm':
        // Everything from "/m" itself to the end goes to the modules, null entries as empty
        // strings, and none of it is read as kernel options.
        for (int i = held; i < argc; ++i) o->module_args.push_back(argv[i] ? argv[i] : "");
        pos = argc;
        break;
      default:
        // Any other letter is reported, including the blank of a "/" alone.
        errors->push_back(Unrecognized(c));
        break;
    }
    if (c == 'm') break;
  }
  if (o->trace_name.empty() && argc > 0 && argv[0]) o->trace_name = argv[0];
  if (o->load_image && c_or_v)
    errors->push_back("-p, -v or -c process options are uncompatible with -d\n");
  return errors->empty();
}

// Options: single letters after "/", which may be grouped ("/ge"); an
// option's value is the argument after the one that holds the letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Returns the next option letter (a blank for a "/" alone), or 0 when none
// is left. Options are held by arguments made of "/" and letters only: a path
// such as "/usr/share/talivo" is a value, never options. *pos receives the index of the argument holding the letter; a
// negative *pos starts from the beginning.
//
// The next letter of the same group is returned when the caller passes back
// the position it received, or the position of the value it took after it
// (pos + 1); otherwise the scan for the next "/" argument starts after the
// position given. Passing back the index of a consumed value keeps a value
// that begins with "/" (an absolute path) from being read as options.
int SycNextOption(int argc, char* const* argv, int* pos);

// The process options of the kernel.
struct SycOptions {
  std::string process_name;
  std::string trace_name;
  std::string resource_file;
  std::string voice_file;
  std::string channel_file;
  bool load_image = false;
  std::string load_name;  // empty: the trace name + ".dat"
  bool save_image = false;
  std::string save_name;
  uint32_t save_sizes[2] = {0, 0};
  bool has_input = false, has_output = false;
  std::string input_name, output_name;
  bool banner = false;
  bool has_trace = false;
  std::string trace_file;
  int trace_level = 0;
  int debug_level = 0;
  std::string master_a, master_u;  // master channels: a descriptor number or a file
  std::vector<std::string> module_args;  // from "/m" on, "/m" first
};

// Parses the kernel's command line (argv[0] is the first argument, which
// names the trace when no /p or /P does). On failure returns false and
// *errors holds the level-5 report texts, in order.
bool SycParseOptions(int argc, char* const* argv, SycOptions* out,
                     std::vector<std::string>* errors);

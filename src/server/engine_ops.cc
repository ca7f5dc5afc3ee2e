/*
 * Runs the client's numbered operations on the engine object that MirdalEngineGet returns, with
 * MirdalCall dispatching each code. Start loads the settings, picks the voice section, builds the
 * command line and any image line, and launches the engine thread. The other operations take
 * MirdalLock, change the shared fields, and then either wake the thread or queue a one-letter
 * command for it. File-scope state holds the setup that every start reads, the line last started,
 * and a module table filled from the system when the setup names none.
 */
#include "server/engine_ops.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "modules/module_table.h"
#include "modules/waveout/audio_out.h"
#include "platform/settings.h"
#include "server/engine_cmdline.h"
#include "server/engine_thread.h"
#include "server/state/engine_notify.h"
#include "server/state/engine_work.h"

namespace {

MirdalSetupInfo g_setup;
// Holds the image line when one was found, else the command line: whichever the thread was given
// to run.
std::vector<std::string> g_last_line;
// Static storage because t.modules still points here after MirdalStart returns.
SycModule g_system_modules[SYC_MODULE_COUNT];

// Number a window message gets when the server registers none.
constexpr uint32_t kDefaultNotifMessage = 0xC000;

}  // namespace

void MirdalSetup(const MirdalSetupInfo& info) { g_setup = info; }

const std::vector<std::string>& MirdalLastCommandLine() { return g_last_line; }

void MirdalJoinEngine() { MirdalEngineThreadJoin(); }

int32_t MirdalStart(MirdalEngine* e, const MirdalArgs& args) {
  // A second start while the thread is alive fails before any field changes.
  if (MirdalEngineThreadAlive(e)) return MIRDAL_FAILED;
  // Reads the section from the start block first; data may be null with size 0, which gives no
  // section.
  const std::string section_in_block = MirdalStartBlockSection(args.data, args.data_size);
  e->notif_message = e->hooks.register_message ? e->hooks.register_message(e->hooks.ctx, "MIRDAL_NOTIF")
                                               : kDefaultNotifMessage;
  const std::string path = g_setup.settings_path.empty() ? PlatSettingsPath(".") : g_setup.settings_path;
  const PlatSettings settings = PlatSettingsLoad(path);
  const std::string section = MirdalVoiceSection(settings, section_in_block);

  // "null" means no data directory is set, so no chdir is tried. A failed chdir is only reported,
  // and the start goes on.
  if (g_setup.enter_data_directory) {
    const std::string dir = MirdalDataDirectory(settings, section);
    if (dir != "null" && chdir(dir.c_str()) != 0 && g_setup.messages_to_stderr)
      std::fprintf(stderr, "mirsrv: cannot enter the data directory %s: %s\n", dir.c_str(), std::strerror(errno));
  }

  MirdalThreadArgs t;
  t.engine = e;
  t.command_line = MirdalBuildCommandLine(settings, section, args.start_flags);
  t.image_line = MirdalImageCommandLine(t.command_line);
  t.messages_to_stderr = g_setup.messages_to_stderr;
  // In the data directory the kernel finds the resource file by relative name, so the path is
  // inserted only when the process keeps its own directory. Both lines get it, since either may be
  // the one the thread runs.
  if (g_setup.resources_by_path && !g_setup.enter_data_directory) {
    const std::string dir = MirdalDataDirectory(settings, section);
    if (dir != "null") {
      MirdalNameResources(&t.command_line, dir);
      MirdalNameResources(&t.image_line, dir);
    }
  }
  g_last_line = t.image_line.empty() ? t.command_line : t.image_line;
  if (g_setup.modules) {
    t.modules = g_setup.modules;
    t.module_count = g_setup.module_count;
  } else {
    SycSystemModules(g_system_modules);
    t.modules = g_system_modules;
    t.module_count = SYC_MODULE_COUNT;
  }
  // The flags are reset just before the thread starts, so MirdalState reports 0 and no earlier
  // run's end or running kernel shows through.
  e->client_window = args.client_window;
  e->settings_path = path;
  e->thread_state.store(0);
  e->ended.store(false);
  e->kernel_running.store(false);
  return MirdalEngineThreadStart(t) ? MIRDAL_OK : MIRDAL_FAILED;
}

// Clearing the text under the lock keeps any untaken text from being spoken, and shrink_to_fit
// frees its memory. The wake happens after the lock is released.
int32_t MirdalStop(MirdalEngine* e) {
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    if (!e->kernel_running.load()) return MIRDAL_NOT_RUNNING;
    e->stop = true;
    e->text.clear();
    e->text.shrink_to_fit();
    e->text_pos = 0;
  }
  MirdalWake(e);
  // The stop was signalled to a kernel that was running: it ends on its own
  // thread (reading kernel_running now would race with that end).
  return 0;
}

// Length 0 reads up to the first NUL within size, so "ab\0c" with size 4 gives "ab". A length over
// size, a negative length, null text or an empty result are each refused with MIRDAL_TEXT_PENDING.
int32_t MirdalSpeak(MirdalEngine* e, const uint8_t* text, size_t size, int32_t length) {
  if (!e->kernel_running.load()) return MIRDAL_NOT_RUNNING;
  if (text == nullptr || length < 0) return MIRDAL_TEXT_PENDING;
  size_t n = static_cast<size_t>(length);
  if (n == 0) {
    const void* nul = std::memchr(text, '\0', size);
    n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : size;
  } else if (n > size) {
    return MIRDAL_TEXT_PENDING;  // longer than the data the client gave
  }
  if (n == 0) return MIRDAL_TEXT_PENDING;
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    // The earlier text has not been fully taken by the engine thread while text_pos is short of
    // its size.
    if (e->text_pos < e->text.size()) return MIRDAL_TEXT_PENDING;
    try {
      e->text.assign(reinterpret_cast<const char*>(text), n);
    } catch (const std::bad_alloc&) {
      e->text.clear();
      e->text_pos = 0;
      return MIRDAL_NO_MEMORY;
    }
    e->text_pos = 0;
  }
  if (e->kernel_running.load()) MirdalWake(e);
  return MIRDAL_OK;
}

namespace {

// Shared by the three getters through a pointer to member; a held lock returns MIRDAL_LOCKED in
// place of the value.
int32_t Read(MirdalEngine* e, int32_t MirdalEngine::*field) {
  MirdalLock lock(e);
  if (!lock.held()) return MIRDAL_LOCKED;
  return e->*field;
}

}  // namespace

int32_t MirdalGetRate(MirdalEngine* e) { return Read(e, &MirdalEngine::rate); }
int32_t MirdalGetPitch(MirdalEngine* e) { return Read(e, &MirdalEngine::pitch); }
int32_t MirdalGetGain(MirdalEngine* e) { return Read(e, &MirdalEngine::gain); }

// The rate and its duration offset are stored under the lock (150 gives -34 in the tests), then
// the 'w' command is queued for the tasks.
int32_t MirdalSetRate(MirdalEngine* e, int32_t value) {
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    e->rate = value;
    e->duration_offset = MirdalDurationOffset(value);
  }
  return MirdalQueueCommand(e, 'w', value);
}

int32_t MirdalSetPitch(MirdalEngine* e, int32_t value) {
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    e->pitch = value;
    // Pitch 120 gives an offset of 20.
    e->pitch_offset = value - 100;
  }
  return MirdalQueueCommand(e, 'p', value);
}

int32_t MirdalSetGain(MirdalEngine* e, int32_t value) {
  // Clamped here, before the 16-bit parameter block of the command could
  // wrap it.
  value = WaveoutVolumeInRange(value, "set gain");
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    e->gain = value;
  }
  // Returns the queue's answer as is: in the tests a full queue gives 0, while the gain above is
  // already stored.
  return MirdalQueueCommand(e, 'A', value);
}

int32_t MirdalPause(MirdalEngine* e) { return MirdalQueueCommand(e, '>', 0); }
int32_t MirdalResume(MirdalEngine* e) { return MirdalQueueCommand(e, '?', 0); }

int32_t MirdalInterrupt(MirdalEngine* e) {
  // Only a thread in state 1 whose kernel has not ended gets the '<' command. Otherwise the client
  // window is sent MIRDAL_MSG_INTERRUPT and the call fails.
  if (e->thread_state.load() == 1 && !e->ended.load()) return MirdalQueueCommand(e, '<', 0);
  MirdalPostWindow(e, MIRDAL_MSG_INTERRUPT, 1, 1);
  return MIRDAL_FAILED;
}

// State 0 until the thread reports, 1 once the kernel is not running (also after a failed start),
// 4 while text is pending or busy bit 4 is set, and 2 only when idle_mark is 2.
int32_t MirdalState(MirdalEngine* e) {
  if (e->thread_state.load() == 0) return 0;
  if (!e->kernel_running.load()) return 1;
  MirdalLock lock(e);
  if (!lock.held()) return MIRDAL_LOCKED;
  if (e->text_pos < e->text.size() || (e->busy & 4)) return 4;
  return e->idle_mark == 2 ? 2 : 4;
}

int32_t MirdalWakeOp(MirdalEngine* e) {
  MirdalWake(e);
  return MIRDAL_OK;
}

// Codes with no case return 0 without touching the engine.
int32_t MirdalCall(int code, const MirdalArgs& args) {
  MirdalEngine* e = MirdalEngineGet();
  switch (code) {
    case MIRDAL_START: return MirdalStart(e, args);
    case MIRDAL_STOP: return MirdalStop(e);
    case MIRDAL_SPEAK: return MirdalSpeak(e, args.data, args.data_size, args.value);
    case MIRDAL_GET_RATE: return MirdalGetRate(e);
    case MIRDAL_SET_RATE: return MirdalSetRate(e, args.value);
    case MIRDAL_GET_PITCH: return MirdalGetPitch(e);
    case MIRDAL_SET_PITCH: return MirdalSetPitch(e, args.value);
    case MIRDAL_GET_GAIN: return MirdalGetGain(e);
    case MIRDAL_SET_GAIN: return MirdalSetGain(e, args.value);
    case MIRDAL_PAUSE: return MirdalPause(e);
    case MIRDAL_RESUME: return MirdalResume(e);
    case MIRDAL_INTERRUPT: return MirdalInterrupt(e);
    case MIRDAL_STATE: return MirdalState(e);
    case MIRDAL_WAKE: return MirdalWakeOp(e);
    default: return 0;
  }
}

// mirsrv SOCKET: the engine's server process. It listens on SOCKET (in a
// directory that only its user can open), accepts the client's two
// connections from processes of its own user, and serves the client until
// it closes, quits or dies.
// mirsrv --fds THREAD WINDOW: the same with the two connections already made
// by the client that started it, inherited as these descriptors.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mirsrv/mirsrv.h"
#include "platform/settings.h"

namespace {

// An inherited connection: a descriptor number of at least 3 that is a
// socket.
bool Inherited(const char* text, PlatChannel* ch) {
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  int type = 0;
  socklen_t len = sizeof type;
  if (end == text || *end != 0 || fd < 3 || fd > 1023 ||
      getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
    return false;
  ch->fd = static_cast<int>(fd);
  fcntl(ch->fd, F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fds = argc == 4 && std::strcmp(argv[1], "--fds") == 0;
  if (argc != 2 && !fds) {
    std::fprintf(stderr, "usage: mirsrv SOCKET | mirsrv --fds THREAD WINDOW\n");
    return 2;
  }
  MirsrvServer s;
  if (fds) {
    if (!Inherited(argv[2], &s.thread_ch) || !Inherited(argv[3], &s.window_ch)) {
      std::fprintf(stderr, "mirsrv: %s %s are not the client's connections\n", argv[2], argv[3]);
      return 2;
    }
  } else {
    PlatListener l;
    const int err = PlatListen(&l, argv[1]);
    if (err != 0) {
      std::fprintf(stderr, "mirsrv: cannot listen on %s: %s\n", argv[1], std::strerror(err));
      return 2;
    }
    PlatChannel* ends[2] = {&s.thread_ch, &s.window_ch};
    for (PlatChannel* ch : ends) {
      for (;;) {
        const PlatAccept a = PlatChannelAccept(&l, ch, kMirsrvAcceptMs, geteuid());
        if (a == kPlatAccepted) break;
        if (a == kPlatAcceptRefused) {
          std::fprintf(stderr, "mirsrv: connection of user %u refused\n", static_cast<unsigned>(ch->peer_uid));
          PlatChannelClose(ch);
          continue;
        }
        std::fprintf(stderr, "mirsrv: no client connected\n");
        return 1;
      }
    }
    PlatListenerClose(&l);
  }
  const std::string settings = PlatSettingsPath(".");
  s.ping_ms = MirsrvPingSetting(settings);
  MirdalSetupInfo info;
  info.settings_path = settings;
  info.enter_data_directory = true;
  MirdalSetup(info);
  MirsrvAttachEngine(&s);
  const int code = MirsrvRun(&s);
  if (!MirsrvStopEngine(&s)) {
    std::fprintf(stderr, "mirsrv: the engine did not end, leaving\n");
    std::fflush(stderr);
    _exit(code == 0 ? 1 : code);
  }
  PlatMappingClose(&s.record);
  return code;
}

// mirsrv SOCKET: the engine's server process. It listens on SOCKET (in a
// directory that only its user can open), accepts the client's two
// connections from processes of its own user, and serves the client until
// it closes, quits or dies.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mirsrv/mirsrv.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mirsrv SOCKET\n");
    return 2;
  }
  MirsrvServer s;
  {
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

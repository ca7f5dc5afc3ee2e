// The master's request entry, its flows, the command step and the serving of
// the kernel's receive queue.
#include "kernel/master.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/kernel_requests.h"
#include "kernel/master_path.h"
#include "kernel/trace.h"

namespace {

// The kernel whose master is connected: tasks reach it through their own
// messages. One kernel runs per process.
SycKernel* g_connected = nullptr;

// Rounds of the receive queue handled in one tick. Handling a message may
// queue others (answers, the next step of a flow); a task that answers
// every answer with a new message would otherwise hold the tick forever.
constexpr int kMaxRounds = 64;

void TraceMsg(int above, const char* prefix, const SycMsg& m) {
  if (SycTraceDebugLevel() > above)
    SycTrace(SYC_TRACE_PLAIN, "%s %s %s\n", SycElapsedText(), prefix, SycMsgText(m).c_str());
}

void Stamp(SycMsg* m) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  m->stamp[0] = static_cast<int32_t>(us / 1000000);
  m->stamp[1] = static_cast<int32_t>(us % 1000000);
  m->stamp[2] = 0;
}

int16_t NextSequence(SycMaster* ms) {
  ms->sequence = static_cast<int16_t>(static_cast<uint16_t>(ms->sequence) + 1);
  return ms->sequence;
}

// A message of the master's own making on the kernel's path.
SycMsg OwnMsg(SycMaster* ms, int kind, bool answer) {
  SycMsg m;
  m.group = SYC_MASTER_GROUP;
  m.origin = 0;
  m.path = 0;
  m.cls = SYC_MSG_RQT;
  m.want_answer = answer ? 1 : 0;
  m.kind = static_cast<int16_t>(kind);
  m.sequence = NextSequence(ms);
  Stamp(&m);
  SycMsgSetData(&m, nullptr, 0);
  return m;
}

void ToKernel(SycMaster* ms, SycMsg m, int16_t cls) {
  SycKernel* k = ms->kernel;
  m.cls = cls;
  TraceMsg(6, "Mast>Syc", m);
  SycMsgQueuePush(k->rx, m);
  k->msgs_pending = true;
}

void NotifyClient(SycMaster* ms, const SycNotification& n) {
  SycMsg m;
  m.origin = 0;
  m.cls = SYC_MSG_CMD;
  m.kind = SYC_MSG_NOTIF;
  m.notif = static_cast<int16_t>(n.kind);
  m.sequence = NextSequence(ms);
  Stamp(&m);
  const int32_t values[2] = {n.first, n.second};
  SycMsgSetData(&m, values, sizeof values);
  TraceMsg(0, "Mast>Apl", m);
  if (ms->kernel->hooks.notify) ms->kernel->hooks.notify(m);
}

// ---------------------------------------------------------------------------
// Handlers of the request and answer tables.

using Handler = void (*)(SycMaster*, SycPath*, SycMsg*);

// An answer goes back where its request came from: a task (through the
// kernel, which hands it to the task's interrupt entry), the client, or
// nowhere (the kernel's and the master's own messages).
void ReturnToOrigin(SycMaster* ms, SycPath*, SycMsg* m) {
  if (m->origin == 1) {
    if (m->want_answer && m->set >= 0 && m->position >= 0) ToKernel(ms, *m, SYC_MSG_RAK);
  } else if (m->origin == -1) {
    TraceMsg(0, "Mast>Apl", *m);
    if (m->kind == SYC_MSG_PARAM && m->result == SYC_MSG_DONE)
      NotifyClient(ms, {SycParamNumber(*m), SycParamValue(*m), 0});
  }
  m->cls = SYC_MSG_NUL;
}

void Answer(SycMaster* ms, SycPath* p, SycMsg* m, int result) {
  m->result = static_cast<int16_t>(result);
  m->cls = SYC_MSG_ACK;
  ReturnToOrigin(ms, p, m);
}

void Erroneous(SycMaster* ms, SycPath* p, SycMsg* m) {
  SycTrace(SYC_TRACE_INTERVENTION, "SYCMASTER - requete/ack erronee :\n%s\n", SycMsgText(*m).c_str());
  Answer(ms, p, m, SYC_MSG_INVALID);
}

void Forward(SycMaster* ms, SycPath*, SycMsg* m) {
  ToKernel(ms, *m, SYC_MSG_RQT);
  m->cls = SYC_MSG_NUL;
}

void Consume(SycMaster*, SycPath*, SycMsg* m) { m->cls = SYC_MSG_NUL; }

// A task's notification for the client: kind, first and second value.
void Notify(SycMaster* ms, SycPath* p, SycMsg* m) {
  SycNotification n;
  int32_t v[3] = {0, 0, 0};
  std::memcpy(v, m->data, sizeof v);
  n.kind = v[0];
  n.first = v[1];
  n.second = v[2];
  NotifyClient(ms, n);
  Answer(ms, p, m, SYC_MSG_DONE);
}

// Pauses the path unless it is paused already; true when it paused it.
bool PausePath(SycMaster* ms, SycPath* p) {
  if (p->paused) return false;
  ToKernel(ms, OwnMsg(ms, SYC_MSG_PAUSE, false), SYC_MSG_RQT);
  p->paused = true;
  return true;
}

void Resume(SycMaster* ms, SycPath* p) {
  ToKernel(ms, OwnMsg(ms, SYC_MSG_REPRISE, false), SYC_MSG_RQT);
  p->paused = false;
}

void FlowPause(SycMaster* ms, SycPath* p, SycMsg* m) {
  if (p->paused) {
    Answer(ms, p, m, SYC_MSG_DONE);
    return;
  }
  Forward(ms, p, m);
  p->paused = true;
}

void FlowReprise(SycMaster* ms, SycPath* p, SycMsg* m) {
  Forward(ms, p, m);
  p->paused = false;
}

void FlowParam(SycMaster* ms, SycPath* p, SycMsg* m) {
  p->own_pause = PausePath(ms, p);
  Forward(ms, p, m);
  SycMsg mark = OwnMsg(ms, SYC_MSG_MARK, true);
  p->stored = mark;
  p->awaited = mark.sequence;
  p->return_state = p->state;
  p->state = SYC_PATH_REPLAY_1;
  ToKernel(ms, mark, SYC_MSG_RQT);
}

// The answer to the mark of the PARAM flow. No replay is offered: refused
// or not, the path goes back to where it was and speech resumes, unless the
// client had paused it before the parameter came.
void AnswerMark(SycMaster* ms, SycPath* p, SycMsg* m) {
  if (m->origin != 0 || m->sequence != p->awaited) {
    ReturnToOrigin(ms, p, m);
    return;
  }
  if (m->result != SYC_MSG_DONE && SycTraceDebugLevel() >= 2)
    SycTrace(SYC_TRACE_PLAIN, "Retour sans effet, marquage en echec.\n");
  p->state = p->return_state;
  if (p->own_pause) Resume(ms, p);
  p->own_pause = false;
  m->cls = SYC_MSG_NUL;
}

void FlowPurge(SycMaster* ms, SycPath* p, SycMsg* m) {
  p->state = SYC_PATH_BASE;
  p->mode = SYC_MODE_STANDARD;
  PausePath(ms, p);
  Forward(ms, p, m);
  Resume(ms, p);
}

// A set ended: the path's next mode after an end of mode, else the end of
// the engine (every set stops, then the kernel's loop is stopped).
void AnswerMode(SycMaster* ms, SycPath* p, SycMsg* m) {
  if (m->origin == 0) {  // the kernel took the master's own MODE request
    m->cls = SYC_MSG_NUL;
    return;
  }
  if (m->result == 1) {
    SycMsg next = OwnMsg(ms, SYC_MSG_MODE, false);
    SycModeEntry all;  // every task, the standard detail, no reset
    SycSetModeList(&next, &all, 1);
    ToKernel(ms, next, SYC_MSG_RQT);
  } else {
    SycMsg stop = OwnMsg(ms, SYC_MSG_FLUXM, true);
    const int32_t zero = 0;
    SycMsgSetData(&stop, &zero, 4);
    p->stored = stop;
    p->awaited = stop.sequence;
    p->state = SYC_PATH_FIN;
    p->mode = SYC_MODE_HOLD;
    ToKernel(ms, stop, SYC_MSG_RQT);
  }
  m->cls = SYC_MSG_NUL;
}

void AnswerFluxm(SycMaster* ms, SycPath* p, SycMsg* m) {
  if (m->origin != 0 || m->sequence != p->awaited) {
    ReturnToOrigin(ms, p, m);
    return;
  }
  SycMsg stop = OwnMsg(ms, SYC_MSG_STOP, false);
  stop.group = 1;  // a stop for the kernel itself
  ToKernel(ms, stop, SYC_MSG_RQT);
  m->cls = SYC_MSG_NUL;
}

// ---------------------------------------------------------------------------
// The tables.

constexpr int kKinds = SYC_MSG_SWITCH2 + 1;

bool DefinedKind(int kind) {
  return kind <= SYC_MSG_FLUSW || kind == SYC_MSG_FIN || kind == SYC_MSG_STOP ||
         kind == SYC_MSG_NOTIF || kind == SYC_MSG_CINIT || kind == SYC_MSG_SWITCH1 ||
         kind == SYC_MSG_SWITCH2;
}

struct Tables {
  Handler requests[SYC_PATH_STATES][kKinds];
  Handler answers[SYC_PATH_STATES][kKinds];
  Handler no_path_requests[kKinds];
  Handler no_path_answers[kKinds];
};

Tables Build() {
  Tables t;
  for (int s = 0; s < SYC_PATH_STATES; ++s)
    for (int k = 0; k < kKinds; ++k) t.requests[s][k] = t.answers[s][k] = Erroneous;
  for (int k = 0; k < kKinds; ++k) {
    const bool ok = DefinedKind(k);
    t.no_path_requests[k] = !ok ? Erroneous : k == SYC_MSG_NOTIF ? Notify : Forward;
    t.no_path_answers[k] = ok ? ReturnToOrigin : Erroneous;
    for (int s : {SYC_PATH_BASE, SYC_PATH_REPLAY_1, SYC_PATH_FIN}) {
      t.requests[s][k] = t.no_path_requests[k];
      t.answers[s][k] = t.no_path_answers[k];
    }
  }
  // The client's commands start flows in BASE only.
  Handler* base = t.requests[SYC_PATH_BASE];
  base[SYC_MSG_PAUSE] = FlowPause;
  base[SYC_MSG_REPRISE] = FlowReprise;
  base[SYC_MSG_PARAM] = FlowParam;
  base[SYC_MSG_PURGE] = FlowPurge;
  for (int s : {SYC_PATH_REPLAY_1, SYC_PATH_FIN})
    for (int k : {SYC_MSG_PAUSE, SYC_MSG_REPRISE, SYC_MSG_PARAM, SYC_MSG_PURGE})
      t.requests[s][k] = Erroneous;
  t.answers[SYC_PATH_BASE][SYC_MSG_MODE] = AnswerMode;
  t.answers[SYC_PATH_REPLAY_1][SYC_MSG_MODE] = AnswerMode;
  t.answers[SYC_PATH_REPLAY_1][SYC_MSG_MARK] = AnswerMark;
  t.answers[SYC_PATH_FIN][SYC_MSG_MODE] = Consume;  // the engine is stopping already
  t.answers[SYC_PATH_FIN][SYC_MSG_FLUXM] = AnswerFluxm;
  return t;
}

const Tables& TheTables() {
  static const Tables t = Build();
  return t;
}

// The path a message concerns, or null.
SycPath* PathOf(SycMaster* ms, const SycMsg& m) {
  if (m.group != SYC_MASTER_GROUP) return nullptr;
  int n = m.path == -2 ? m.secondary : m.path;
  if (n < 0 || n >= SYC_SETS || !ms->paths[n].registered) return nullptr;
  return &ms->paths[n];
}

// ---------------------------------------------------------------------------
// The command step.

void CommandStep(SycMaster* ms) {
  SycKernel* k = ms->kernel;
  if (!k->hooks.take_command) return;
  int32_t value = 0;
  const int c = k->hooks.take_command(&value);
  if (c == 0) return;
  struct Command {
    char c;
    const char* line;
    int kind;
    int param;
  };
  static const Command kCommands[] = {
      {'w', "CMD\tabsspeed\n", SYC_MSG_PARAM, SYC_PARAM_ABS_SPEED},
      {'p', "CMD\tabspitch\n", SYC_MSG_PARAM, SYC_PARAM_ABS_PITCH},
      {'A', "CMD\t+gain\n", SYC_MSG_PARAM, SYC_PARAM_GAIN},
      {'>', "CMD\tpause\n", SYC_MSG_PAUSE, 0},
      {'?', "CMD\treprise\n", SYC_MSG_REPRISE, 0},
      {'<', "CMD\tpurge\n", SYC_MSG_PURGE, 0},
  };
  const Command* cmd = nullptr;
  for (const Command& x : kCommands)
    if (x.c == c) cmd = &x;
  if (!cmd) {
    SycTrace(SYC_TRACE_ATTENTION, "Sycmaster: caractere de commande inconnu %c\n", c);
    return;
  }
  if (SycTraceDebugLevel() > 0) SycTrace(SYC_TRACE_PLAIN, "%s", cmd->line);
  SycMsg m = OwnMsg(ms, cmd->kind, cmd->kind == SYC_MSG_PARAM);
  m.origin = -1;
  m.cls = SYC_MSG_CMD;
  if (cmd->kind == SYC_MSG_PARAM) {
    SycSetParam(&m, cmd->param, value);
  } else if (cmd->kind == SYC_MSG_PURGE) {
    const int32_t no_voice = -1;
    SycMsgSetData(&m, &no_voice, 4);
  }
  SycMasterSend(k, &m);
}

void ReleaseChannel(const std::string& id) {
  if (id.empty()) return;
  if (id.find_first_not_of("0123456789") == std::string::npos) {
    const long fd = std::strtol(id.c_str(), nullptr, 10);
    if (fd > 2) close(static_cast<int>(fd));  // never the standard streams
  } else {
    std::remove(id.c_str());
  }
}

}  // namespace

// ---------------------------------------------------------------------------

const char* SycPathStateLabel(int state) {
  static const char* const kLabels[] = {"INIT",     "BASE",    "REPLAY",  "SPELL",
                                        "HOLD",     "REPLAY_1", "SPELL_1", "REPLAY_2",
                                        "SPELL_2",  "GUIDE",   "NO_FACLT", "FIN"};
  return state >= 0 && state < SYC_PATH_STATES ? kLabels[state] : "?";
}

const char* SycPathModeLabel(int mode) {
  static const char* const kLabels[] = {"FREE",      "HOLD",      "STANDARD",   "PASS",
                                        "PAUSE",     "REPLAY",    "JUMP",       "RAPIDE_AV",
                                        "RAPIDE_AR", "EPELLATION", "REPLAY_AFTER"};
  return mode >= 0 && mode < SYC_PATH_MODES ? kLabels[mode] : "?";
}

SycNotification SycMsgNotification(const SycMsg& msg) {
  SycNotification n;
  n.kind = msg.notif;
  std::memcpy(&n.first, msg.data, 4);
  std::memcpy(&n.second, msg.data + 4, 4);
  return n;
}

bool SycMasterConnect(SycKernel* k) {
  if (!k) return false;
  if (g_connected && g_connected != k) return false;
  if (k->master) SycMasterDisconnect(k);
  auto* ms = new (std::nothrow) SycMaster;
  if (!ms) return false;
  ms->kernel = k;
  ms->paths[0].registered = true;  // the kernel's one path
  if (k->rx) {
    k->rx->count[0] = k->rx->count[1] = 0;
    k->rx->current = 0;
  } else {
    ms->own_rx.reset(new (std::nothrow) SycMsgQueue);
    if (!ms->own_rx) {
      delete ms;
      return false;
    }
    k->rx = ms->own_rx.get();
  }
  ms->input_line = k->options.has_input ? k->options.input_name : k->sets[SYC_SET_IN].line_name;
  ms->output_line = k->options.has_output ? k->options.output_name : k->sets[SYC_SET_OUT].line_name;
  k->master = ms;
  k->polling = true;
  k->msgs_pending = false;
  g_connected = k;
  return true;
}

void SycMasterDisconnect(SycKernel* k) {
  if (!k || !k->master) return;
  SycMaster* ms = k->master;
  if (ms->own_rx) k->rx = nullptr;
  delete ms;
  k->master = nullptr;
  k->polling = false;
  k->msgs_pending = false;
  if (g_connected == k) g_connected = nullptr;
  ReleaseChannel(k->options.master_a);
  ReleaseChannel(k->options.master_u);
}

void SycMasterSend(SycKernel* k, SycMsg* m) {
  if (!k || !k->master || !m) return;
  SycMaster* ms = k->master;
  if (m->origin != -1) TraceMsg(5, "Syc>Mast", *m);
  if (m->kind > SYC_MSG_SWITCH2) return;  // not a kind of this master
  SycPath* p = PathOf(ms, *m);
  const bool answer = m->cls == SYC_MSG_ACK || m->cls == SYC_MSG_RAK;
  const bool request = m->cls == SYC_MSG_RQT || m->cls == SYC_MSG_CMD;
  if (m->kind < 0 || (!answer && !request)) {
    Erroneous(ms, p, m);
    return;
  }
  const Tables& t = TheTables();
  Handler h = p ? (answer ? t.answers : t.requests)[p->state][m->kind]
                : (answer ? t.no_path_answers : t.no_path_requests)[m->kind];
  h(ms, p, m);
}

void SykServeMaster(SycKernel* k) {
  if (!k || !k->master || k->master->serving) return;
  SycMaster* ms = k->master;
  ms->serving = true;
  CommandStep(ms);
  bool more = false;
  for (int round = 0;; ++round) {
    if (round == kMaxRounds) {
      more = k->rx->count[k->rx->current] > 0;
      break;
    }
    SycMsg* filled = nullptr;
    const int n = SycMsgQueueSwap(k->rx, &filled);
    if (n == 0) break;
    for (int i = 0; i < n; ++i) SykHandleMessage(k, &filled[i]);
  }
  k->msgs_pending = more;
  ms->serving = false;
}

void SykSetEnded(SycKernel* k, int set, int result) {
  if (!k || !k->master) return;
  SycMsg m;
  m.group = SYC_MASTER_GROUP;
  m.origin = 1;
  m.path = 0;
  m.set = static_cast<int16_t>(set);
  m.position = -2;  // the whole set
  m.result = static_cast<int16_t>(result);
  m.cls = SYC_MSG_ACK;
  m.want_answer = 0;
  m.kind = SYC_MSG_MODE;
  m.sequence = NextSequence(k->master);
  Stamp(&m);
  SycMsgSetData(&m, nullptr, 0);
  SycMasterSend(k, &m);
}

bool SykTaskMessage(SycTask* task, int kind, const void* data, int size) {
  SycKernel* k = g_connected;
  if (!task || !k || !k->master) return false;
  SycMsg m;
  m.group = SYC_MASTER_GROUP;
  m.origin = 1;
  m.path = 0;
  m.set = static_cast<int16_t>(task->set);
  m.position = static_cast<int16_t>(task->position);
  m.result = SYC_MSG_PENDING;
  m.cls = SYC_MSG_CMD;
  m.want_answer = 1;
  m.kind = static_cast<int16_t>(kind);
  m.sequence = NextSequence(k->master);
  Stamp(&m);
  SycMsgSetData(&m, data, size);
  SycMasterSend(k, &m);
  return true;
}
